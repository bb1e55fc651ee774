# vantle in daemon mode against the test daemon: start and reuse, the relayed
# output and exit codes, the words, reruns on 101, a failed exchange, the
# launcher log, the daemon's command line and environment, and a restart when
# the JVM options change. One daemon serves the cases of one workspace.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/launcher_lib.sh"
launcher_need

begin_case daemon
ws="$WORK/ws"
new_ws "$ws"
printf -- '-Dfrom.file=1\n' >"$ws/.vantle-jvm-opts"
export JAVA_OPTS='-Dfrom.java.opts=1'
daemon_dir="$ws/out/vantle-daemon"

# The first run starts the daemon, the second finds it.
run_cmd "" in_ws "$ws" env VANTLE_SERVER_TIMEOUT_MILLIS=soon "$VANTLE" pid
pid="$(daemon_pid "$ws")"
check_eq "the first run reports the daemon's pid" "$GOT_OUT$GOT_ERR$GOT_CODE" "pid $pid"$'\n0'

run_cmd "" in_ws "$ws" "$VANTLE" pid
check_eq "the second run reuses the daemon" "$GOT_OUT" "pid $pid"$'\n'
run_cmd "" in_ws "$ws" "$VANTLE"
check_eq "a run without task words" "$GOT_OUT" \
  "Hello from the Vantle test daemon (pid $pid, run 3)."$'\n'"No task words given."$'\n'

# What the daemon was started with.
rec="$(launch_dir "$ws" "$pid")"
check_eq "the daemon's command line" "$(cat "$rec/cmdline")" "$(printf '%s\n' java \
  -Dvantle.server_timeout=soon -Dfile.encoding=UTF-8 -Dsun.stdout.encoding=UTF-8 \
  -Dsun.stderr.encoding=UTF-8 -Dfrom.file=1 -cp "$TEST_PUBLISHED" vantle.daemon.VantleDaemonMain \
  "$daemon_dir" regular false)"
check_eq "the daemon's directory" "$(cat "$rec/cwd")" "$daemon_dir/sandbox"
check_eq "the daemon's environment" \
  "$(grep -E '^(VANTLE_WORKSPACE_ROOT|VANTLE_ENABLE_STATIC_CHECKS|VANTLE_EXECUTABLE_PATH|JDK_JAVA_OPTIONS)=' "$rec/env")" \
  "$(printf '%s\n' JDK_JAVA_OPTIONS=-Dfrom.java.opts=1 VANTLE_ENABLE_STATIC_CHECKS=true \
    "VANTLE_EXECUTABLE_PATH=$(readlink -f "$VANTLE")" "VANTLE_WORKSPACE_ROOT=$ws")"
grep -qx -- '-Dfrom.java.opts=1' "$rec/jvm-args" || fail "JAVA_OPTS did not reach the daemon's JVM"
case "$(cat "$daemon_dir/stdout")" in
  "Vantle test daemon pid $pid ("*) ;;
  *) fail "the daemon's output file: $(cat "$daemon_dir/stdout")" ;;
esac

# Output, exit codes and the words as the daemon receives them.
expect_err $'a\tb\n' $'e\n' 3 in_ws "$ws" "$VANTLE" 'out=a\tb\n' 'err=e\n' exit=3
expect "" 255 in_ws "$ws" "$VANTLE" exit=255
expect "" 1 in_ws "$ws" "$VANTLE" exit=256
expect "" 1 in_ws "$ws" "$VANTLE" exit=-1
printf -- '--jobs=4\n' >"$ws/.vantle-opts"
expect "x" 0 in_ws "$ws" "$VANTLE" --frobnicate out=x
last_in="$(ls -t "$ws"/rec/run-"$pid"-*.in | head -n 1)"
case "$(head -n 1 "$last_in")" in
  *'"args":["--jobs=4","--frobnicate","out=x"]'*) ;;
  *) fail "the handshake's words: $(head -n 1 "$last_in")" ;;
esac
case "$(head -n 1 "$last_in")" in
  *'"clientJvmOpts":["-Dfrom.file=1","-Dfrom.java.opts=1"]'*) ;;
  *) fail "the handshake's JVM options: $(head -n 1 "$last_in")" ;;
esac
rm "$ws/.vantle-opts"

# Reruns: two 101s then 0; then 101 eleven times.
rm -f "$daemon_dir/retryCount"
expect "rrr" 0 in_ws "$ws" "$VANTLE" retry=2 out=r
rm -f "$daemon_dir/retryCount"
expect_err "rrrrrrrrrrr" $'Max launcher retries exceeded (10), exiting\n' 101 \
  in_ws "$ws" "$VANTLE" retry=20 out=r

# A failed exchange is reported by the daemon run: the trace of the daemon's
# error chain, exit code 1, and no pointer to the log.
expect_err "" $'vantle.api.daemon.Result$SerializedException: outer failure\n\tat vantle.daemon.Tasks.level0(Tasks.java:1)\nCaused by: vantle.api.daemon.Result$SerializedException: inner\n\tat vantle.daemon.Tasks.level1(Tasks.java:2)\n' \
  1 in_ws "$ws" "$VANTLE" 'error=outer failure|inner'

# The log: stamped lines, appended, owner-only.
log="$ws/out/vantle-launcher/log"
grep -q '^[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]Z runWithConnection exit code: 3$' \
  "$log" || fail "the log lacks the run's exit code"
[ "$(grep -c 'runWithConnection exit code: ' "$log")" -ge 10 ] || fail "the log was not appended to"
check_eq "the log's mode" "$(stat -c %a "$log")" 600
check_eq "the log directory's mode" "$(stat -c %a "$ws/out/vantle-launcher")" 700
check_eq "the daemon directory's mode" "$(stat -c %a "$daemon_dir")" 700

# Other JVM options make another daemon; the old one is asked to exit.
run_cmd "" env JAVA_OPTS='-Dfrom.java.opts=2' bash -c 'cd "$1" && exec "$2" pid' _ "$ws" "$VANTLE"
new_pid="${GOT_OUT#pid }"
new_pid="${new_pid%$'\n'}"
[ -n "$new_pid" ] && [ "$new_pid" != "$pid" ] || fail "changed JVM options reused the daemon: $GOT_OUT $GOT_ERR"
sleep 0.2
is_running "$pid" && fail "the outdated daemon $pid still runs"
stop_daemon "$ws"
finish
