# Lock interoperation: the daemon against another JVM holding its lock (both
# kinds), stale PID lock files of every sort, and the JVM's start time of a
# process against the one computed from /proc.
JAVA="$1" JAR="$2"
. "$(dirname "$0")/lib.sh"
tool() { "$JAVA" -cp "$JAR" vantle.daemon.LockTool "$@"; }

# A daemon that finds its lock held by another JVM ends with a message and no files.
for kind in file pid; do
  D="$TMP/held-$kind"
  mkdir -p "$D"
  coproc HOLDER { tool hold "$kind" "$D/daemonLock"; }
  holder_pid=$HOLDER_PID
  children+=("$holder_pid")
  IFS= read -r -t 20 line <&"${HOLDER[0]}"
  check "$kind: holder" "$line" locked
  flag=false; [ "$kind" = file ] && flag=true
  start_daemon "$D" "$flag"
  wait "$DAEMON_PID"
  check "$kind: refused exit code" "$?" 1
  check "$kind: refused message" "$(cat "$D/stderr")" \
    "Vantle test daemon: the daemon lock $D/daemonLock is held by another process"
  check "$kind: no processId" "$(ls "$D")" $'daemonLock\nsandbox\nstderr\nstdout'
  check "$kind: probe while held" "$(tool probe "$kind" "$D/daemonLock")" held
  exec {HOLDER[1]}>&-
  IFS= read -r -t 20 line <&"${HOLDER[0]}"
  check "$kind: holder released" "$line" released
  wait "$holder_pid"
  check "$kind: probe after release" "$(tool probe "$kind" "$D/daemonLock")" free

  # Now the daemon takes the lock, and another JVM sees it held until the daemon exits.
  start_daemon "$D" "$flag"
  wait_for_file "$D/socketPort" || failures=$((failures + 1))
  check "$kind: probe of the daemon's lock" "$(tool probe "$kind" "$D/daemonLock")" held
  rm "$D/processId"
  wait_gone "$DAEMON_PID" || failures=$((failures + 1))
  check "$kind: probe after the daemon" "$(tool probe "$kind" "$D/daemonLock")" free
done

# Stale PID lock files are replaced: no such process, a live process with
# another start time, malformed or empty content.
i=0
for stale in "999999999:1" "$$:1" "garbage" "" "$$:"; do
  i=$((i + 1))
  D="$TMP/stale-$i"
  mkdir -p "$D"
  printf '%s' "$stale" >"$D/daemonLock"
  start_daemon "$D" false
  wait_for_file "$D/socketPort" || { failures=$((failures + 1)); cat "$D/stderr"; continue; }
  case "$(cat "$D/daemonLock")" in
    "$DAEMON_PID:"[0-9]*) ;;
    *) check "stale '$stale' replaced" "$(cat "$D/daemonLock")" "$DAEMON_PID:<start>" ;;
  esac
  rm "$D/processId"
  wait_gone "$DAEMON_PID" || failures=$((failures + 1))
  check "stale '$stale': released" "$(ls "$D")" $'sandbox\nstderr\nstdout'
done

# The JVM's start time of a process is the boot time plus its start ticks, in ms.
ticks="$(sed 's/.*) //' /proc/$$/stat | cut -d' ' -f20)"
btime="$(sed -n 's/^btime //p' /proc/stat)"
hz="$(getconf CLK_TCK)"
check "start time" "$(tool start-time $$)" "$((btime * 1000 + ticks * 1000 / hz))"
finish
