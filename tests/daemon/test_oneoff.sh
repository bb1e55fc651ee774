# The one-off builds: their report of command line and environment, the words
# they act on, and their exit code.
JAVA="$1" JAR="$2"
. "$(dirname "$0")/lib.sh"

for main in VantleNoDaemonMain VantleBspMain; do
  R="$TMP/out/vantle-no-daemon/0000abcd"
  mkdir -p "$R/sandbox"
  got="$(cd "$R/sandbox" && env -u VANTLE_EXECUTABLE_PATH -u JDK_JAVA_OPTIONS VANTLE_TEST_DAEMON_RECORD="$TMP/rec" \
           VANTLE_WORKSPACE_ROOT=/ws VANTLE_ENABLE_STATIC_CHECKS=true \
         "$JAVA" -Dfile.encoding=UTF-8 -DVANTLE_FOO=bar -cp "$JAR" "vantle.daemon.$main" \
           "$R" bsp true --jobs=4 'out=hi\n' 'err=e\n' dims exit=4 2>"$TMP/err")"
  code=$?
  pid="$(sed -n '1s/.*(pid \([0-9]*\))$/\1/p' <<<"$got")"
  check "$main: report" "$got" "Vantle test build $main (pid $pid)
arg: $R
arg: bsp
arg: true
arg: --jobs=4
arg: out=hi\\\\n
arg: err=e\\\\n
arg: dims
arg: exit=4
cwd: $R/sandbox
env: VANTLE_WORKSPACE_ROOT=/ws
env: VANTLE_ENABLE_STATIC_CHECKS=true
jvm: -Dfile.encoding=UTF-8
jvm: -DVANTLE_FOO=bar
hi"
  check "$main: stderr" "$(cat "$TMP/err")" $'e\ntest build: dims needs a daemon connection; skipped'
  check "$main: exit code" "$code" 4
  check "$main: recorded" "$(cat "$TMP/rec/launch-$pid/main")" "$main"
done

# Standard input is echoed until its end; without exit=N the code is 0.
R="$TMP/out/vantle-no-daemon/0000abce"
got="$(printf 'typed\n' | "$JAVA" -cp "$JAR" vantle.daemon.VantleNoDaemonMain "$R" regular false stdin | tail -n 1)"
check "stdin echo: $?" "$got" typed
finish
