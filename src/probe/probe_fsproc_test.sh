#!/bin/sh
# Runs the built probe's path and fs groups and compares its output and exit codes.
probe="$1"
failures=0
expect() {
  want_rc="$1"; want_out="$2"; shift 2
  got_out=$("$probe" "$@")
  got_rc=$?
  if [ "$got_rc" != "$want_rc" ] || [ "$got_out" != "$want_out" ]; then
    echo "FAIL: $*: exit $got_rc, output [$got_out]; expected exit $want_rc, [$want_out]"
    failures=$((failures + 1))
  fi
}
expect 0 "/a/c" path abs /a//b/../c
expect 1 "java.lang.IllegalArgumentException: requirement failed: a/b is not an absolute path" \
  path abs a/b
expect 0 "../b" path rel a/../../b
expect 0 "a/b" path sub a//b/
expect 0 "../c/d" path relativeTo /a/c/d /a/b
expect 0 "/b
/a/B
/a/b" path sort /a/b /b /a/B
expect 0 "ok" path segment "a b"
expect 1 "fylo.PathError.InvalidSegment: [] is not a valid path segment. Tavrin does not allow empty path segments. If you are dealing with dynamic path-strings coming from external sources, use the Path(...)/RelPath(...)/SubPath(...) constructor calls to convert them." \
  path segment ""
expect 0 "/tmp/a b" path uri "file:///tmp/a%20b"
expect 1 "java.lang.IllegalArgumentException: fylo.Path can only be created from a \"file\" URI scheme, but found \"FILE\"" \
  path uri "FILE:///tmp"

tmp=$(mktemp -d)
mkdir "$tmp/d" && : > "$tmp/d/f"
expect 0 "d	Dir
d/f	File" fs walk "$tmp"
expect 1 "java.nio.file.NoSuchFileException: $tmp/missing" fs walk "$tmp/missing"
rm -rf "$tmp"
[ "$failures" = 0 ]
