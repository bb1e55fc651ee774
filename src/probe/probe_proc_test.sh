#!/bin/sh
# Runs the built probe's run group and compares its output and exit codes.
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
expect 0 "exit 3
--- stdout
out
--- stderr
err" run -- sh -c 'echo out; echo err >&2; exit 3'
expect 0 "exit 0
--- stdout
out
err
--- stderr" run --merge -- sh -c 'echo out; echo err >&2 '
expect 0 "exit 0
--- stdout
A=1
--- stderr" run --no-propagate --env A=1 -- /usr/bin/env
expect 0 "exit 0
--- stdout
/
--- stderr" run --cwd / -- pwd
start=$(date +%s)
expect 0 "exit 137
--- stdout
--- stderr" run --timeout 200 --grace 100 -- sh -c 'trap "" TERM; sleep 30; echo x'
[ $(( $(date +%s) - start )) -lt 10 ] || { echo "FAIL: the time-out took too long"; failures=$((failures + 1)); }
expect 1 "java.io.IOException: Cannot run program \"no-such-program-here\" (in directory \"/\"): error=2, No such file or directory" \
  run --cwd / -- no-such-program-here
expect 2 "" run --timeout x -- true
exit $failures
