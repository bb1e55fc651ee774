# Helpers for the end-to-end scripts; source it after setting PROBE.
#   expect OUT CODE CMD...           runs CMD; compares stdout with OUT, exit code with CODE
#   expect_stdin IN OUT CODE CMD...  the same with the bytes IN on standard input
#   finish                           exits 1 when any case failed
failures=0

check_case() {
  local input="$1" want_out="$2" want_code="$3"
  shift 3
  local tmp got_code got_out
  tmp="$(mktemp)"
  printf '%s' "$input" | "$@" >"$tmp" 2>/dev/null
  got_code=$?
  got_out="$(cat "$tmp"; printf x)"
  got_out="${got_out%x}"
  rm -f "$tmp"
  if [ "$got_out" != "$want_out" ] || [ "$got_code" != "$want_code" ]; then
    failures=$((failures + 1))
    printf 'FAIL: %s\n  expected (exit %s): %q\n  got      (exit %s): %q\n' \
      "$*" "$want_code" "$want_out" "$got_code" "$got_out"
  fi
}

expect() { check_case "" "$@"; }
expect_stdin() { check_case "$@"; }

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
  fi
  echo "all cases passed"
}
