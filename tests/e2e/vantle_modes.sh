# vantle's run modes against the test programs: the one-off build of
# --no-daemon, --interactive and --no-server (its command line, directory,
# environment, standard input and exit code), BSP mode with and without a
# dedicated output directory, and the daemon with file locks.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/launcher_lib.sh"
launcher_need

# The report of a one-off build, with its run directory replaced by RUN.
report() { sed -e "s#$1/vantle-no-daemon/[0-9a-f]\{8\}#RUN#g" -e 's/(pid [0-9]*)$/(pid N)/'; }

begin_case no-daemon
ws="$WORK/ws"
new_ws "$ws"
printf -- '--jobs=4\n' >"$ws/.vantle-opts"
printf -- '-Dfrom.file=1\n' >"$ws/.vantle-jvm-opts"
exe="$(readlink -f "$VANTLE")"
for flag in --no-daemon --interactive --no-server; do
  run_cmd "" in_ws "$ws" env JAVA_OPTS=-Dfrom.java.opts=1 "$VANTLE" "$flag" out=done exit=3
  check_eq "$flag: exit code" "$GOT_CODE" 3
  check_eq "$flag: report" "$(printf '%s' "$GOT_OUT" | report "$ws/out" | grep -v '^jvm: ')" \
    "$(printf '%s\n' 'Vantle test build VantleNoDaemonMain (pid N)' 'arg: RUN' 'arg: regular' 'arg: false' 'arg: --jobs=4' "arg: $flag" \
         'arg: out=done' 'arg: exit=3' 'cwd: RUN/sandbox' "env: VANTLE_WORKSPACE_ROOT=$ws" \
         'env: VANTLE_ENABLE_STATIC_CHECKS=true' "env: VANTLE_EXECUTABLE_PATH=$exe" \
         'env: JDK_JAVA_OPTIONS=-Dfrom.java.opts=1'
       printf 'done')"
  check_eq "$flag: JVM options" "$(printf '%s\n' "$GOT_OUT" | grep '^jvm: ' | grep -v '^jvm: -XX')" \
    "$(printf 'jvm: %s\n' -Dfrom.java.opts=1 -Dfile.encoding=UTF-8 -Dsun.stdout.encoding=UTF-8 \
      -Dsun.stderr.encoding=UTF-8 -Dfrom.file=1)"
  check_eq "$flag: no daemon" "$(ls "$ws/out/vantle-daemon")" cache
done
check_eq "run directories are removed" "$(ls -A "$ws/out/vantle-no-daemon")" ""
rm "$ws/.vantle-opts"
expect_stdin "piped input" "$(printf 'Vantle test build\npiped input')" 0 \
  bash -c 'cd "$1" && "$2" --no-daemon stdin | sed -e "/^Vantle test build/s/ V.*//" -e "/^[a-z]*: /d"' \
  _ "$ws" "$VANTLE"

begin_case bsp-dedicated
ws="$WORK/ws"
new_ws "$ws"
notice="Vantle is running in BSP mode, using the dedicated output directory 'bsp-out'. Remove \`vantle-separate-bsp-output-dir: true\` from the root build header or unset 'VANTLE_BSP_OUTPUT_DIR' to share the regular 'out' output directory and daemon/task caches with CLI builds."
run_cmd "" in_ws "$ws" env VANTLE_BSP_OUTPUT_DIR=bsp-out "$VANTLE" --bsp exit=4
check_eq "dedicated BSP: the notice" "$GOT_ERR" "$notice"$'\n'
check_eq "dedicated BSP: exit code" "$GOT_CODE" 4
check_eq "dedicated BSP: main class and arguments" \
  "$(printf '%s' "$GOT_OUT" | report "$ws/bsp-out" | sed -n 1,6p)" \
  "$(printf '%s\n' 'Vantle test build VantleBspMain (pid N)' 'arg: RUN' 'arg: bsp' 'arg: false' 'arg: --bsp' 'arg: exit=4')"
# The header's request for a separate directory, and the opt-out.
printf '%s\n' '//| vantle-separate-bsp-output-dir: true' >"$ws/build.vantle"
run_cmd "" in_ws "$ws" "$VANTLE" --bsp
case "$GOT_OUT" in
  *"arg: $ws/.bsp/out/vantle-no-daemon/"*) ;;
  *) fail "the header's BSP directory: $GOT_OUT $GOT_ERR" ;;
esac
case "$GOT_ERR" in
  "Vantle is running in BSP mode, using the dedicated output directory '.bsp/out'."*) ;;
  *) fail "the header's BSP notice: $GOT_ERR" ;;
esac

begin_case bsp-shared
ws="$WORK/ws"
new_ws "$ws"
shared="Vantle is running in BSP mode, sharing the regular 'out' output directory and daemon/task caches with CLI builds. Set \`vantle-separate-bsp-output-dir: true\` in the root build header or 'VANTLE_BSP_OUTPUT_DIR' to use a dedicated BSP output directory instead."
expect_err "x" "$shared"$'\n' 0 in_ws "$ws" env VANTLE_NO_SEPARATE_BSP_OUTPUT_DIR=1 "$VANTLE" --bsp out=x
pid="$(daemon_pid "$ws")"
check_eq "shared BSP: the daemon's arguments" "$(cat "$(launch_dir "$ws" "$pid")/args")" \
  "$(printf '%s\n' "$ws/out/vantle-daemon" bsp false)"
# --bsp-install alone is BSP mode without the notice; the daemon is reused.
expect "pid $pid"$'\n' 0 in_ws "$ws" "$VANTLE" --bsp-install pid
stop_daemon "$ws"

begin_case file-locks
ws="$WORK/ws"
new_ws "$ws"
run_cmd "" in_ws "$ws" "$VANTLE" --use-file-locks pid
pid="$(daemon_pid "$ws")"
check_eq "file locks: the run" "$GOT_OUT$GOT_ERR$GOT_CODE" "pid $pid"$'\n0'
check_eq "file locks: the daemon's arguments" "$(sed -n 3p "$(launch_dir "$ws" "$pid")/args")" true
expect "pid $pid"$'\n' 0 in_ws "$ws" "$VANTLE" --use-file-locks pid
stop_daemon "$ws"
finish
