# Start-up faults chosen by environment variables, and the daemon's own ends.
JAVA="$1" JAR="$2"
. "$(dirname "$0")/lib.sh"
now_ms() { date +%s%3N; }

# Dies at once with the text on standard error, before taking its lock.
D="$TMP/die"
VANTLE_TEST_DAEMON_DIE="no luck today" start_daemon "$D" false
wait "$DAEMON_PID"
check "die: exit code" "$?" 1
check "die: stderr" "$(cat "$D/stderr")" "no luck today"
check "die: files" "$(ls "$D")" $'sandbox\nstderr\nstdout'

# Never writes socketPort, but holds the lock and writes processId.
D="$TMP/noport"
VANTLE_TEST_DAEMON_NO_PORT=1 start_daemon "$D" false
wait_for_file "$D/processId" || failures=$((failures + 1))
sleep 0.5
check "no port: files" "$(ls "$D")" $'daemonLock\nprocessId\nsandbox\nstderr\nstdout'
rm "$D/processId"
wait_gone "$DAEMON_PID" || failures=$((failures + 1))

# Ignores the removal of processId; removing its directory still ends it.
D="$TMP/stubborn"
VANTLE_TEST_DAEMON_IGNORE_EXIT=1 start_daemon "$D" true
wait_for_file "$D/socketPort" || failures=$((failures + 1))
rm "$D/processId"
sleep 0.5
check "ignore exit: alive" "$(kill -0 "$DAEMON_PID" 2>&1 && echo alive)" alive
rm -rf "$D"
wait_gone "$DAEMON_PID" || failures=$((failures + 1))

# Takes the lock late: no lock file until the delay has passed.
D="$TMP/late"
start="$(now_ms)"
VANTLE_TEST_DAEMON_LOCK_DELAY_MS=1500 start_daemon "$D" false
sleep 0.3
check "late lock: not yet" "$(ls "$D")" $'sandbox\nstderr\nstdout'
wait_for_file "$D/processId" || failures=$((failures + 1))
[ $(( $(now_ms) - start )) -ge 1500 ] || check "late lock: delay" "early" "after 1500 ms"
rm "$D/processId"
wait_gone "$DAEMON_PID" || failures=$((failures + 1))

# Ends by itself when idle for the given time, releasing its lock.
D="$TMP/idle"
VANTLE_TEST_DAEMON_IDLE_MS=200 start_daemon "$D" false
wait_for_file "$D/socketPort" || failures=$((failures + 1))
wait_gone "$DAEMON_PID" 10000 || failures=$((failures + 1))
check "idle: files" "$(ls "$D")" $'processId\nsandbox\nstderr\nstdout'
check "idle: message" "$(tail -n 1 "$D/stdout")" "Vantle test daemon pid $DAEMON_PID exiting: idle for 200 ms"

# Bad arguments.
D="$TMP/usage"
mkdir -p "$D"
"$JAVA" -cp "$JAR" vantle.daemon.VantleDaemonMain "$D" regular maybe 2>"$TMP/usage.err"
check "usage: exit code" "$?" 2
check "usage: message" "$(cat "$TMP/usage.err")" "usage: VantleDaemonMain DAEMON_DIR MODE true|false"
finish
