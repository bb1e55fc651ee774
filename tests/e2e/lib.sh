# Helpers for the end-to-end scripts. Source it first:  . "$(dirname "$0")/lib.sh"
#
# The executables come from the environment, set by tests/e2e/CMakeLists.txt:
#   VANTLE_PROBE     vantle-probe (also available as $PROBE)
#   VANTLE           the launcher, when it is built
#   VANTLE_TEST_REPO the test daemon's local repository (and VANTLE_TEST_JAVA,
#                    VANTLE_TEST_DAEMON_JAR, VANTLE_TEST_DAEMON_ENV_FILE), when
#                    tests/daemon is built
# A script may require them with `need VANTLE VANTLE_TEST_REPO` (the script is skipped,
# exit code 77, when one is missing).
#
# Cases. Every case runs in a fresh workspace directory, $WORK, which is also the
# working directory; sourcing this file opens the first case.
#   begin_case NAME                  ends the current case and opens a new one
#   end_case                         ends every process started in the current case
#   expect OUT CODE CMD...           runs CMD; its stdout must be OUT, its stderr empty,
#                                    its exit code CODE
#   expect_err OUT ERR CODE CMD...   the same with stderr ERR
#   expect_stdin IN OUT CODE CMD...  the same as expect with the bytes IN on standard input
#   expect_all IN OUT ERR CODE CMD...  every part given
#   run_cmd IN CMD...                runs CMD like the checks do and only sets GOT_OUT,
#                                    GOT_ERR and GOT_CODE, for checks of one's own
#   time_limit SECONDS               the limit of each following command (default 30);
#                                    a command still running then is ended (with every
#                                    process it started) and the case fails
#   on_exit CMD                      runs CMD (evaluated) when the script exits
#   fail MESSAGE                     counts a failure and prints MESSAGE
#   is_running PID                   whether the process runs (a zombie does not)
#   finish                           prints the summary; exits 1 when any case failed
# Texts are compared whole, byte for byte (trailing newlines included).
#
# CMD may be a program or a shell function. Everything a check starts carries
# VANTLE_E2E_CASE=<token> in its environment; ending a case (begin_case, end_case,
# the time limit and the exit trap of the script) signals every process whose
# environment holds the token, so a daemon that left its parent's session ends
# too. (A process started with a cleared environment is not found.) Do not replace
# the EXIT trap: use on_exit.

PROBE="${VANTLE_PROBE:-}"
failures=0
E2E_LIMIT=30
E2E_ROOT="$(mktemp -d "${TMPDIR:-/tmp}/vantle-e2e.XXXXXX")"
E2E_SCRIPT="$(basename "$0" .sh)"
E2E_CASES=0
E2E_AT_EXIT=()
E2E_MAIN=$$
E2E_TOKEN=""
WORK=""

need() {
  local name
  for name in "$@"; do
    if [ -z "${!name:-}" ]; then
      echo "skipped: $name is not set"
      exit 77
    fi
  done
}

fail() {
  failures=$((failures + 1))
  printf 'FAIL: %s\n' "$*"
}

time_limit() { E2E_LIMIT="$1"; }

is_running() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }"
  [ "${stat%% *}" != Z ]
}

# The processes whose environment holds this case's token.
e2e_marked() {
  local env pid
  for env in $(grep -lzx "VANTLE_E2E_CASE=$E2E_TOKEN" /proc/[0-9]*/environ 2>/dev/null); do
    pid="${env#/proc/}"
    pid="${pid%/environ}"
    [ "$pid" = "$$" ] || echo "$pid"
  done
}

# Sends SIGNAL to every marked process of the case and to the given pids.
e2e_signal() {
  local sig="$1" pid
  shift
  for pid in "$@" $(e2e_marked); do kill -s "$sig" "$pid" 2>/dev/null; done
}

# Signals the marked processes of the case: TERM, then KILL to whatever is
# left after a short grace.
end_case() {
  [ -n "$E2E_TOKEN" ] || return 0
  local round
  e2e_signal TERM
  for round in 1 2 3 4 5 6 7 8 9 10; do
    [ -n "$(e2e_marked)" ] || break
    sleep 0.1
  done
  e2e_signal KILL
  E2E_TOKEN=""
}

begin_case() {
  end_case
  E2E_CASES=$((E2E_CASES + 1))
  WORK="$E2E_ROOT/$E2E_CASES-${1:-case}"
  mkdir -p "$WORK"
  E2E_TOKEN="$E2E_SCRIPT-$$-$E2E_CASES"
  cd "$WORK" || exit 1
}

# Runs CMD (one text, evaluated) when the script exits, before the workspaces go.
on_exit() { E2E_AT_EXIT+=("$1"); }

e2e_exit() {
  local code=$? action
  # A subshell signalled before it set its own traps runs these: only the
  # script itself cleans up.
  [ "$BASHPID" = "$E2E_MAIN" ] || exit "$code"
  cd / || true
  end_case
  for action in "${E2E_AT_EXIT[@]}"; do eval "$action"; done
  rm -rf "$E2E_ROOT"
  exit "$code"
}
trap e2e_exit EXIT
trap 'exit 130' INT TERM

# Runs CMD with IN on standard input under the time limit; sets GOT_OUT, GOT_ERR,
# GOT_CODE and GOT_TIMED_OUT (1 when the limit ended it). CMD may be a shell
# function of the script.
run_cmd() {
  local input="$1"
  shift
  local out="$E2E_ROOT/.out" err="$E2E_ROOT/.err" flag="$E2E_ROOT/.timed-out" pid watchdog
  rm -f "$flag"
  (
    export VANTLE_E2E_CASE="$E2E_TOKEN"
    printf '%s' "$input" | "$@"
  ) >"$out" 2>"$err" &
  pid=$!
  # The watchdog ends the command and everything it started once the limit
  # has passed; it is ended itself (with its sleep) when the command ends first.
  (
    trap 'kill "$nap" 2>/dev/null; exit 0' TERM
    sleep "$E2E_LIMIT" &
    nap=$!
    wait "$nap"
    : >"$flag"
    e2e_signal TERM "$pid"
    sleep 1
    e2e_signal KILL "$pid"
  ) &
  watchdog=$!
  wait "$pid"
  GOT_CODE=$?
  kill "$watchdog" 2>/dev/null
  wait "$watchdog" 2>/dev/null
  GOT_TIMED_OUT=0
  [ -e "$flag" ] && GOT_TIMED_OUT=1
  GOT_OUT="$(cat "$out"; printf x)"
  GOT_OUT="${GOT_OUT%x}"
  GOT_ERR="$(cat "$err"; printf x)"
  GOT_ERR="${GOT_ERR%x}"
  rm -f "$out" "$err" "$flag"
}

check_case() {
  local input="$1" want_out="$2" want_err="$3" want_code="$4"
  shift 4
  run_cmd "$input" "$@"
  if [ "$GOT_TIMED_OUT" -eq 1 ]; then
    fail "$* did not end within $E2E_LIMIT s"
  elif [ "$GOT_OUT" != "$want_out" ] || [ "$GOT_ERR" != "$want_err" ] ||
    [ "$GOT_CODE" != "$want_code" ]; then
    failures=$((failures + 1))
    printf 'FAIL: %s\n  expected (exit %s): %q\n    stderr: %q\n  got      (exit %s): %q\n    stderr: %q\n' \
      "$*" "$want_code" "$want_out" "$want_err" "$GOT_CODE" "$GOT_OUT" "$GOT_ERR"
  fi
}

expect() { check_case "" "$1" "" "$2" "${@:3}"; }
expect_err() { check_case "" "$@"; }
expect_stdin() { check_case "$1" "$2" "" "$3" "${@:4}"; }
expect_all() { check_case "$@"; }

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
  fi
  echo "all cases passed"
}

begin_case start
