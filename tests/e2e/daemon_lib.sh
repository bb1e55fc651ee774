# Helpers for the scripts that drive `vantle-probe daemon-run` against the
# test daemon; source it with PROBE and ENV_FILE set (the file of the test
# daemon's paths). Every daemon started under $TMP is asked to exit, and
# killed if it does not, when the script ends.
#   drun DIR [OPTION...] -- WORD...   one daemon run on DIR; sets OUT, ERR, RC
#                                     (its log is DIR.log)
#   daemon_pid DIR                    the pid in DIR/processId
#   stop_daemon DIR                   deletes DIR/processId and waits for the daemon
#   wait_gone PID [MS]                waits until the process PID has ended
#   check NAME GOT WANT               compares two texts
#   check_match NAME GOT PATTERN      matches a text against a shell pattern
#   finish                            exits 1 when any check failed

# Daemons outlive the probe that started them; this script adopts them
# (a child subreaper), so that a killed daemon is reaped here and does not
# linger as a zombie that a JVM would still count as a live lock holder
# where the machine's init reaps nothing.
if [ -z "${VANTLE_E2E_SUBREAPER:-}" ]; then
  export VANTLE_E2E_SUBREAPER=1
  exec perl -e 'syscall(157, 36, 1, 0, 0, 0) == 0 or die "prctl: $!"; exec @ARGV or die' \
    bash "$0" "$@"
fi
. "$ENV_FILE"
JAR="$VANTLE_TEST_DAEMON_JAR"
failures=0
TMP="$(mktemp -d)"
daemon_pids=()

wait_gone() {
  local pid="$1" ms="${2:-5000}" waited=0
  while kill -0 "$pid" 2>/dev/null && ! grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null; do
    if [ "$waited" -ge "$ms" ]; then return 1; fi
    sleep 0.02; waited=$((waited + 20))
  done
}

daemon_pid() { cat "$1/processId" 2>/dev/null; }

stop_daemon() {
  local pid
  pid="$(daemon_pid "$1")"
  rm -f "$1/processId"
  [ -n "$pid" ] && { wait_gone "$pid" 5000 || kill -9 "$pid" 2>/dev/null; }
  return 0
}

cleanup() {
  local f pid
  for f in "$TMP"/*/processId "$TMP"/*/*/processId; do
    [ -e "$f" ] || continue
    pid="$(cat "$f" 2>/dev/null)"
    rm -f "$f"
    [ -n "$pid" ] && daemon_pids+=("$pid")
  done
  for pid in "${daemon_pids[@]}"; do
    wait_gone "$pid" 3000 || kill -9 "$pid" 2>/dev/null
  done
  rm -rf "$TMP"
}
trap cleanup EXIT

drun() {
  local dir="$1"
  shift
  local opts=()
  while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do opts+=("$1"); shift; done
  shift
  "$PROBE" daemon-run "${opts[@]}" --dir "$dir" --classpath "$JAR" --log "$dir.log" -- "$@" \
    >"$TMP/out" 2>"$TMP/err"
  RC=$?
  OUT="$(cat "$TMP/out"; printf x)"; OUT="${OUT%x}"
  ERR="$(cat "$TMP/err"; printf x)"; ERR="${ERR%x}"
  local pid
  pid="$(daemon_pid "$dir")"
  [ -n "$pid" ] && daemon_pids+=("$pid")
}

check() {
  if [ "$2" != "$3" ]; then
    failures=$((failures + 1))
    printf 'FAIL: %s\n  expected: %q\n  got:      %q\n' "$1" "$3" "$2"
  fi
}

check_match() {
  # shellcheck disable=SC2053
  if [[ "$2" != $3 ]]; then
    failures=$((failures + 1))
    printf 'FAIL: %s\n  expected to match: %s\n  got: %q\n' "$1" "$3" "$2"
  fi
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}
