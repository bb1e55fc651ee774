# A daemon killed with SIGKILL in the middle of a run: that run ends at once
# with exit code 1 and the lost connection's message, and the next run starts
# a new daemon (the dead one's lock, id and port are stale).
PROBE="$1" ENV_FILE="$2" KIND="$3"
. "$(dirname "$0")/daemon_lib.sh"
LOCKS=()
[ "$KIND" = file ] && LOCKS=(--file-locks)
D="$TMP/vantle-daemon"
now_ms() { echo $(($(date +%s%N) / 1000000)); }

"$PROBE" daemon-run "${LOCKS[@]}" --dir "$D" --classpath "$JAR" --log "$TMP/log" -- \
  'out=started\n' "wait-file=$TMP/never" >"$TMP/out" 2>"$TMP/err" &
run=$!
for _ in $(seq 1 1000); do
  [ "$(cat "$TMP/out" 2>/dev/null)" = started ] && break
  sleep 0.01
done
victim="$(daemon_pid "$D")"
killed_at="$(now_ms)"
kill -9 "$victim"
wait "$run"
rc=$?
elapsed=$(($(now_ms) - killed_at))
check "killed run: exit code" "$rc" 1
check "killed run: message" "$(head -n1 "$TMP/err")" \
  "java.lang.IllegalStateException: Vantle daemon terminated unexpectedly. Connection DaemonRpcClient"
[ "$elapsed" -lt 1000 ] || check "killed run: ended within a second" "${elapsed} ms" "< 1000 ms"

drun "$D" "${LOCKS[@]}" -- pid
check "next run: exit code" "$RC" 0
check_match "next run: a new daemon" "$OUT" "pid *"$'\n'
[ "$OUT" = "pid $victim"$'\n' ] && check "next run: a new daemon" "$OUT" "not the killed one"
check "next run: started it" "$(grep -c '^The server has started: ' "$D.log")" 1
stop_daemon "$D"
finish
