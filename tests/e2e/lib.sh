# Helpers for the end-to-end scripts. Source it first:  . "$(dirname "$0")/lib.sh"
#
# The executables come from the environment, set by tests/e2e/CMakeLists.txt:
#   VANTLE_PROBE     vantle-probe (also available as $PROBE)
#   VANTLE           the launcher, when it is built
#   VANTLE_TEST_REPO the test daemon's local repository, once tests/daemon publishes one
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
#                                    a command still running then is killed (with its
#                                    process group) and the case fails
#   fail MESSAGE                     counts a failure and prints MESSAGE
#   is_running PID                   whether the process runs (a zombie does not)
#   finish                           prints the summary; exits 1 when any case failed
# Texts are compared whole, byte for byte (trailing newlines included).
#
# Every command started by a check runs in its own process group and carries
# VANTLE_E2E_CASE=<token> in its environment. Ending a case (begin_case, end_case, and
# the exit trap of the script) signals every process group of the case and every
# process whose environment holds the token, so daemons that left the group end too.
# Do not replace the EXIT trap; the workspaces are removed by it.

PROBE="${VANTLE_PROBE:-}"
failures=0
E2E_LIMIT=30
E2E_ROOT="$(mktemp -d "${TMPDIR:-/tmp}/vantle-e2e.XXXXXX")"
E2E_SCRIPT="$(basename "$0" .sh)"
E2E_CASES=0
E2E_GROUPS=()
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

# Signals the groups and the marked processes of the case: TERM, then KILL to
# whatever is left after a short grace.
end_case() {
  [ -n "$E2E_TOKEN" ] || return 0
  local sig group pid round
  for sig in TERM KILL; do
    for group in "${E2E_GROUPS[@]}"; do kill -s "$sig" -- "-$group" 2>/dev/null; done
    for pid in $(e2e_marked); do kill -s "$sig" "$pid" 2>/dev/null; done
    if [ "$sig" = TERM ]; then
      for round in 1 2 3 4 5 6 7 8 9 10; do
        [ -n "$(e2e_marked)" ] || break
        sleep 0.1
      done
    fi
  done
  E2E_GROUPS=()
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

e2e_exit() {
  local code=$?
  cd / || true
  end_case
  rm -rf "$E2E_ROOT"
  exit "$code"
}
trap e2e_exit EXIT
trap 'exit 130' INT TERM

# Runs CMD with IN on standard input under the time limit; sets GOT_OUT, GOT_ERR,
# GOT_CODE and GOT_TIMED_OUT (1 when the limit ended it).
run_cmd() {
  local input="$1"
  shift
  local out="$E2E_ROOT/.out" err="$E2E_ROOT/.err" start pid
  start=$(date +%s%N)
  # timeout puts the command into a process group of its own, which end_case signals.
  printf '%s' "$input" | VANTLE_E2E_CASE="$E2E_TOKEN" timeout -k 2 "$E2E_LIMIT" "$@" \
    >"$out" 2>"$err" &
  pid=$!
  E2E_GROUPS+=("$pid")
  wait "$pid"
  GOT_CODE=$?
  GOT_TIMED_OUT=0
  if [ "$GOT_CODE" -eq 124 ] || [ "$GOT_CODE" -eq 137 ]; then
    if [ $(( ($(date +%s%N) - start) / 1000000000 )) -ge "$E2E_LIMIT" ]; then GOT_TIMED_OUT=1; fi
  fi
  GOT_OUT="$(cat "$out"; printf x)"
  GOT_OUT="${GOT_OUT%x}"
  GOT_ERR="$(cat "$err"; printf x)"
  GOT_ERR="${GOT_ERR%x}"
  rm -f "$out" "$err"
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
