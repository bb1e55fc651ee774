# One daemon run after another on one daemon directory, for the lock kind of
# the third argument ("pid" or "file"): the first run starts the daemon, the
# next ones connect to it, a changed fingerprint replaces it; the relay of
# the daemon's output, exit codes, failed exchanges and the log's lines.
PROBE="$1" ENV_FILE="$2" KIND="$3"
. "$(dirname "$0")/daemon_lib.sh"
LOCKS=()
[ "$KIND" = file ] && LOCKS=(--file-locks)
D="$TMP/$KIND/vantle-daemon"
mkdir -p "$TMP/$KIND"

drun "$D" "${LOCKS[@]}" -- 'out=hello\n' 'err=oops\n' out-null exit=3
check "first run: stdout" "$OUT" $'hello\nnull'
check "first run: stderr" "$ERR" $'oops\n'
check "first run: exit code" "$RC" 3
first_pid="$(daemon_pid "$D")"
# The log of a first launch, in order (the daemon may need more attempts
# before its files are written, so only the order of first appearances counts).
want=("launchOrConnectToServer: vantle.client.lock.Locks@"
      "Acquiring the launcher lock: "
      "launchOrConnectToServer attempt"
      "Checking if the daemon lock is available: "
      "The daemon lock is available, starting the server."
      "The server has started: OsProcess("
      "Waiting for the server to take the daemon lock: "
      "The server OsProcess("
      "Reading server port: $D"
      "Read server port"
      "Connecting: "
      "runWithConnection (RPC): Launched("
      "runWithConnection exit code: 3")
last=0
for prefix in "${want[@]}"; do
  n="$(grep -n -F -m1 -- "$prefix" "$D.log" | cut -d: -f1)"
  if [ -z "$n" ] || [ "$n" -le "$last" ]; then
    check "log line in order: $prefix" "missing or out of order" "present"
  else
    last="$n"
  fi
done
kind_text="PidLock{@"
[ "$KIND" = file ] && kind_text="FileLock{@"
check_match "lock kind in the log" "$(grep -m1 'Acquiring the launcher lock' "$D.log")" \
  "Acquiring the launcher lock: $kind_text*, path='$D/launcherLock'}"
check "fingerprint" "$(cat "$D/daemonLaunchFingerprint.json")" \
  $'{\n  "vantleVersion": "'"$VANTLE_TEST_DAEMON_VERSION"$'",\n  "javaVersion": "",\n  "jvmOpts": [],\n  "vantleRepositories": []\n}'
check "modes of the directory, the fingerprint and the output" \
  "$(stat -c %a "$D" "$D/daemonLaunchFingerprint.json" "$D/stdout" "$D/stderr" | tr '\n' ' ')" \
  "700 600 600 600 "

# The second run connects to the same daemon.
rm -f "$D.log"
drun "$D" "${LOCKS[@]}" -- pid
check "second run: same daemon" "$OUT" "pid $first_pid"$'\n'
check "second run: exit code" "$RC" 0
check "second run: no start" "$(grep -c 'starting the server' "$D.log")" 0
check "second run: exit code logged" "$(tail -n1 "$D.log")" "runWithConnection exit code: 0"

# Relayed text goes out unchanged, flushes included.
drun "$D" "${LOCKS[@]}" -- 'out=a' flush-out 'out=\u00e9\t' 'err=b' flush-err err-null
check "relay: stdout" "$OUT" $'a\u00e9\t'
check "relay: stderr" "$ERR" "bnull"

# Failed exchanges: the trace on standard error and exit code 1.
drun "$D" "${LOCKS[@]}" -- 'out=x' drop
check "dropped connection: exit code" "$RC" 1
check "dropped connection: stdout" "$OUT" "x"
check "dropped connection: stderr" "$(head -n1 <<<"$ERR")" \
  "java.lang.IllegalStateException: Vantle daemon terminated unexpectedly. Connection DaemonRpcClient"
check "dropped connection: logged code" "$(tail -n1 "$D.log")" "runWithConnection exit code: 1"
frame='{"declaringClass":"vantle.daemon.Tasks","methodName":"run","fileName":["Tasks.java"],"lineNumber":7}'
printf '%s\n' '{"$type":"Response","data":[0,{"exceptions":[{"clsName":"vantle.daemon.Outer","msg":"outer","stack":['"$frame"']},{"clsName":"vantle.daemon.Inner","msg":"inner","stack":[]}]}]}' \
  >"$TMP/error-response"
drun "$D" "${LOCKS[@]}" -- "raw=$TMP/error-response"
check "error chain: exit code" "$RC" 1
check "error chain: trace" "$ERR" \
  $'vantle.api.daemon.Result$SerializedException: outer\n\tat vantle.daemon.Tasks.run(Tasks.java:7)\nCaused by: vantle.api.daemon.Result$SerializedException: inner\n'

# Output that cannot be written: a full disk is reported and fails the run;
# a reader that went away stops the relay quietly.
"$PROBE" daemon-run "${LOCKS[@]}" --dir "$D" --classpath "$JAR" --log "$D.log" -- 'out=lost\n' \
  >/dev/full 2>"$TMP/err"
check "full disk: exit code" "$?" 1
check "full disk: report" "$(cat "$TMP/err")" \
  "Could not write the build's standard output: java.io.IOException: write failed: No space left on device"
got="$( { "$PROBE" daemon-run "${LOCKS[@]}" --dir "$D" --classpath "$JAR" --log "$D.log" -- \
          'out=first\n' sleep=200 'out=more\n' 'out=more\n' exit=0 2>"$TMP/err"; echo "rc=$?" >"$TMP/rc"; } \
        | head -c 2)"
check "closed pipe: what the reader took" "$got" "fi"
check "closed pipe: exit code" "$(cat "$TMP/rc")" "rc=0"
check "closed pipe: nothing reported" "$(cat "$TMP/err")" ""

# A changed fingerprint (another Java home) replaces the daemon.
java_home="$(dirname "$(dirname "$(readlink -f "$VANTLE_TEST_JAVA")")")"
rm -f "$D.log"
drun "$D" "${LOCKS[@]}" --java-home "$java_home" -- pid
check "replaced: exit code" "$RC" 0
new_pid="$(daemon_pid "$D")"
check_match "replaced: another daemon" "$OUT" "pid [0-9]*"$'\n'
[ "$OUT" = "pid $first_pid"$'\n' ] && check "replaced: another daemon" "$OUT" "not pid $first_pid"
check "replaced: mismatch line" "$(grep -m1 'changed' "$D.log")" "Java version changed ( -> $java_home)"
check "replaced: termination" "$(grep -c -e '^Terminating old daemon due to config mismatch: ' -e '^Old daemon terminated$' "$D.log")" 2
wait_gone "$first_pid" 5000 || check "replaced: the old daemon exited" "alive" "gone"
check "replaced: new fingerprint" "$(grep javaVersion "$D/daemonLaunchFingerprint.json")" \
  "  \"javaVersion\": \"$java_home\","
stop_daemon "$D"
finish
