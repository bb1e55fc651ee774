# lib.sh itself: whole-text checks, the time limit, fresh workspaces, and the
# end of every process a case started, in its process group or not.
. "$(dirname "$0")/lib.sh"

expect_all $'in' $'in' $'err\n' 3 sh -c 'cat; echo err >&2; exit 3'
run_cmd "" sh -c 'printf "a\n\n"; printf "b" >&2'
[ "$GOT_OUT" = $'a\n\n' ] && [ "$GOT_ERR" = b ] && [ "$GOT_CODE" = 0 ] ||
  fail "run_cmd keeps trailing newlines: $(printf '%q %q %q' "$GOT_OUT" "$GOT_ERR" "$GOT_CODE")"

first="$WORK"
: >left-behind
begin_case second
[ "$WORK" != "$first" ] && [ "$PWD" = "$WORK" ] && [ ! -e left-behind ] ||
  fail "a case does not get a fresh workspace"

time_limit 1
run_cmd "" sleep 20
[ "$GOT_TIMED_OUT" = 1 ] || fail "the time limit did not end the command"
time_limit 30

# A background process in the group, and one that left it for a session of
# its own, as a daemon does: both end with the case.
expect "" 0 sh -c 'sleep 300 >/dev/null 2>&1 & echo $! >in-group'
expect "" 0 sh -c 'setsid sleep 301 >/dev/null 2>&1 </dev/null & echo $! >own-session'
in_group=$(cat in-group)
own_session=$(cat own-session)
end_case
is_running "$in_group" && fail "a process of the case's group is left running"
is_running "$own_session" && fail "a process that left the group is left running"
finish
