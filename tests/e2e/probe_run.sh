# vantle-probe run: commands run through fylo::proc::call with piped output.
. "$(dirname "$0")/lib.sh"

expect $'exit 3\n--- stdout\nout\n--- stderr\nerr\n' 0 \
  "$PROBE" run -- sh -c 'echo out; echo err >&2; exit 3'
expect $'exit 0\n--- stdout\nout\nerr\n--- stderr\n' 0 \
  "$PROBE" run --merge -- sh -c 'echo out; echo err >&2'
expect $'exit 0\n--- stdout\nA=1\n--- stderr\n' 0 "$PROBE" run --no-propagate --env A=1 -- /usr/bin/env
expect $'exit 0\n--- stdout\n/\n--- stderr\n' 0 "$PROBE" run --cwd / -- pwd
expect $'exit 0\n--- stdout\nno newline\n--- stderr\n' 0 "$PROBE" run -- printf 'no newline'

# A command that ignores SIGTERM, and so does its sleep: both are killed
# after the grace period, long before the sleep would end. A time-out with
# piped output does not wait for the shell's sleep.
time_limit 10
expect $'exit 137\n--- stdout\n--- stderr\n' 0 \
  "$PROBE" run --timeout 200 --grace 100 -- sh -c 'trap "" TERM; sleep 30; echo x'
expect $'exit 143\n--- stdout\n--- stderr\n' 0 "$PROBE" run --timeout 200 -- sh -c 'sleep 30; echo x'

# A tree that ignores SIGTERM and keeps forking after the first signal ends
# whole, within one grace period.
begin_case forking-tree
marker="4$$"
expect $'exit 137\n--- stdout\n--- stderr\n' 0 "$PROBE" run --timeout 300 --grace 300 -- \
  sh -c "trap '' TERM; i=0; while [ \$i -lt 100 ]; do sleep $marker & i=\$((i+1)); sleep 0.01; done; wait"
sleep 0.2
if pgrep -fx "sleep $marker" >/dev/null; then fail "descendants of the timed-out tree are left running"; fi
time_limit 30

expect $'java.io.IOException: Cannot run program "no-such-program-here" (in directory "/"): error=2, No such file or directory\n' 1 \
  "$PROBE" run --cwd / -- no-such-program-here
expect $'java.io.IOException: Cannot run program "true" (in directory "/etc/passwd"): error=20, Not a directory\n' 1 \
  "$PROBE" run --cwd /etc/passwd -- true
expect_err "" $'vantle-probe run: not a number: x\n' 2 "$PROBE" run --timeout x -- true
expect_err "" $'vantle-probe run: --env needs K=V, got A\n' 2 "$PROBE" run --env A -- true
finish
