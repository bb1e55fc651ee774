# Child JVMs of provisioned JDKs (their homes seeded in the Java-home memo):
# a JDK 17 child, and a JDK 25 child whose command line carries the options
# of a JVM of major version 23 and above. A JDK that this machine lacks is
# skipped, visibly.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/launcher_lib.sh"
launcher_need

jdk17=/usr/lib/jvm/java-17-openjdk-amd64
jdk25=/usr/lib/jvm/temurin-25-jdk-amd64
ran=0
encoding=(-Dfile.encoding=UTF-8 -Dsun.stdout.encoding=UTF-8 -Dsun.stderr.encoding=UTF-8)
major=(--sun-misc-unsafe-memory-access=allow --enable-native-access=ALL-UNNAMED)

# Runs the daemon and a one-off build on the JDK of HOME under the id ID;
# EXTRA names the array of options expected after the encoding options.
check_jdk() {
  local id="$1" home="$2" extra="$3" ws pid rec flags=()
  [ "$extra" = major ] && flags=("${major[@]}")
  ws="$WORK/ws"
  new_ws "$ws" "$id"
  seed_java_home "$ws" "$id" "$home"
  printf -- '-Dfrom.file=1\n' >"$ws/.vantle-jvm-opts"
  run_cmd "" in_ws "$ws" "$VANTLE" pid
  pid="$(daemon_pid "$ws")"
  check_eq "$id: the daemon run" "$GOT_OUT$GOT_ERR$GOT_CODE" "pid $pid"$'\n0'
  rec="$(launch_dir "$ws" "$pid")"
  check_eq "$id: the daemon's command line" "$(cat "$rec/cmdline")" "$(printf '%s\n' \
    "$home/bin/java" "${encoding[@]}" "${flags[@]}" -Dfrom.file=1 -cp "$TEST_PUBLISHED" \
    vantle.daemon.VantleDaemonMain "$ws/out/vantle-daemon" regular false)"
  case "$(head -n 1 "$(ls "$ws"/rec/run-"$pid"-*.in | head -n 1)")" in
    *"\"clientJavaVersion\":\"$home\""*) ;;
    *) fail "$id: the handshake's Java home" ;;
  esac
  run_cmd "" in_ws "$ws" "$VANTLE" --no-daemon
  check_eq "$id: the one-off build's JVM options" "$(printf '%s\n' "$GOT_OUT" | grep '^jvm: ' |
    grep -v '^jvm: -XX')" "$(printf 'jvm: %s\n' "${encoding[@]}" "${flags[@]}" -Dfrom.file=1)"
  stop_daemon "$ws"
  ran=$((ran + 1))
}

begin_case jdk17
if [ -x "$jdk17/bin/java" ]; then
  check_jdk temurin:17 "$jdk17" none
else
  echo "skipped: JDK 17 child: no JDK at $jdk17"
fi

begin_case jdk25
if [ -x "$jdk25/bin/java" ]; then
  check_jdk temurin:25.0.1 "$jdk25" major
else
  echo "skipped: JDK 25 child: no JDK at $jdk25 (it is not in Debian's archives)"
fi

if [ "$ran" -eq 0 ]; then
  echo "skipped: no JDK to test"
  exit 77
fi
finish
