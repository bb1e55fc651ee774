# vantle-probe path and fs walk: path values and directory walks from outside.
. "$(dirname "$0")/lib.sh"

iae=java.lang.IllegalArgumentException
expect $'/a/c\n' 0 "$PROBE" path abs /a//b/../c
expect "$iae: requirement failed: a/b is not an absolute path"$'\n' 1 "$PROBE" path abs a/b
expect $'../b\n' 0 "$PROBE" path rel a/../../b
expect $'a/b\n' 0 "$PROBE" path sub a//b/
expect "$iae: requirement failed: ups must be zero, but it is 1 in ../a"$'\n' 1 "$PROBE" path sub ../a
expect $'../c/d\n' 0 "$PROBE" path relativeTo /a/c/d /a/b
expect $'/b\n/a/B\n/a/b\n' 0 "$PROBE" path sort /a/b /b /a/B
expect $'ok\n' 0 "$PROBE" path segment "a b"
expect "fylo.PathError.InvalidSegment: [] is not a valid path segment. Tavrin does not allow empty path segments. If you are dealing with dynamic path-strings coming from external sources, use the Path(...)/RelPath(...)/SubPath(...) constructor calls to convert them."$'\n' \
  1 "$PROBE" path segment ""
expect $'/tmp/a b\n' 0 "$PROBE" path uri "file:///tmp/a%20b"
expect "$iae: fylo.Path can only be created from a \"file\" URI scheme, but found \"FILE\""$'\n' \
  1 "$PROBE" path uri "FILE:///tmp"
expect "$iae: Malformed escape pair at index 8: file:///%zz"$'\n' 1 "$PROBE" path uri "file:///%zz"

begin_case walk
dir="$WORK"
mkdir "$dir/d"
: >"$dir/d/f"
ln -s "$dir" "$dir/d/loop"
expect $'d\tDir\nd/f\tFile\nd/loop\tSymLink\n' 0 sh -c '"$1" fs walk "$2" | sort' - "$PROBE" "$dir"
expect $'f\tFile\nloop\tSymLink\n' 0 sh -c 'cd "$2" && "$1" fs walk d | sort' - "$PROBE" "$dir"
expect "java.nio.file.NoSuchFileException: $dir/missing"$'\n' 1 "$PROBE" fs walk "$dir/missing"
expect "java.nio.file.NotDirectoryException: $dir/d/f"$'\n' 1 "$PROBE" fs walk "$dir/d/f"
finish
