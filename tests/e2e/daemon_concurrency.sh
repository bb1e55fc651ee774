# 32 runs at once against one fresh daemon directory, for the lock kind of the
# third argument: exactly one daemon starts, and every run gets its own
# output and exit code back.
PROBE="$1" ENV_FILE="$2" KIND="$3"
. "$(dirname "$0")/daemon_lib.sh"
LOCKS=()
[ "$KIND" = file ] && LOCKS=(--file-locks)
D="$TMP/vantle-daemon"
export VANTLE_TEST_DAEMON_RECORD="$TMP/record"
N=32
for i in $(seq 1 "$N"); do
  "$PROBE" daemon-run "${LOCKS[@]}" --dir "$D" --classpath "$JAR" --log "$TMP/log.$i" -- \
    "out=run $i\n" "err=err $i" "exit=$((i % 7))" >"$TMP/out.$i" 2>"$TMP/err.$i" &
  pids[$i]=$!
done
for i in $(seq 1 "$N"); do
  wait "${pids[$i]}"
  echo "$?" >"$TMP/rc.$i"
done
for i in $(seq 1 "$N"); do
  check "run $i: stdout" "$(cat "$TMP/out.$i")" "run $i"
  check "run $i: stderr" "$(cat "$TMP/err.$i")" "err $i"
  check "run $i: exit code" "$(cat "$TMP/rc.$i")" "$((i % 7))"
done
check "daemons started" "$(cat "$TMP"/log.* | grep -c '^The server has started: ')" 1
check "daemons launched" "$(grep -l -x VantleDaemonMain "$TMP"/record/launch-*/main 2>/dev/null | wc -l)" 1
stop_daemon "$D"
finish
