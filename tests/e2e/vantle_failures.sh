# vantle's failures and their exact texts: the test exit, user-facing errors
# shown alone, unexpected failures with their trace in the log and the
# pointer to it, a log that cannot be written, the unguarded first steps, a
# daemon that dies while starting, and exit codes beyond a process status.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/launcher_lib.sh"
launcher_need
unset VANTLE_E2E_MISSING

begin_case test-exit
ws="$WORK/ws"
mkdir -p "$ws"
expect "" 0 in_ws "$ws" env VANTLE_TEST_EXIT_AFTER_BSP_CHECK= "$VANTLE" --bsp compile
check_eq "the test exit touches nothing" "$(ls -A "$ws")" ""

begin_case not-provisioned
ws="$WORK/ws"
mkdir -p "$ws"
echo system >"$ws/.vantle-jvm-version"
# Only an empty local repository (no default ones): nothing is downloaded.
daemon="com/orvedal/vantle-runner-daemon_3/$TEST_VERSION/vantle-runner-daemon_3-$TEST_VERSION.pom"
expect_err "" "java.lang.RuntimeException: coursier.error.ResolutionError\$CantDownloadModule: Error downloading com.orvedal:vantle-runner-daemon_3:$TEST_VERSION"$'\n'"  not found: $WORK/empty/$daemon"$'\n'"Vantle launcher failed. See out/vantle-launcher/log for details."$'\n' 1 \
  in_ws "$ws" env COURSIER_REPOSITORIES="file:$WORK/empty" COURSIER_CACHE="$WORK/cache" "$VANTLE" compile
[ -e "$ws/out/vantle-launcher/log" ] || fail "the resolution failure was not logged"

begin_case unexpected
ws="$WORK/ws"
new_ws "$ws"
trace="java.lang.IllegalArgumentException: Cannot interpolate missing env var 'VANTLE_E2E_MISSING'"$'\n'
printf '%s\n' '${VANTLE_E2E_MISSING}' >"$ws/.vantle-repositories"
expect_err "" "${trace}Vantle launcher failed. See out/vantle-launcher/log for details."$'\n' 1 \
  in_ws "$ws" "$VANTLE" compile
log="$ws/out/vantle-launcher/log"
check_eq "the trace in the log" "$(sed -e 's/^[0-9-]*T[0-9:]*Z //' "$log")" "${trace%$'\n'}"
check_eq "the log's mode" "$(stat -c %a "$log")" 600
# An output directory outside the workspace: the pointer climbs.
mkdir -p "$WORK/elsewhere"
expect_err "" "${trace}Vantle launcher failed. See ../elsewhere/vantle-launcher/log for details."$'\n' 1 \
  in_ws "$ws" env VANTLE_OUTPUT_DIR=../elsewhere "$VANTLE" compile
# JVM options that do not split.
rm "$ws/.vantle-repositories"
run_cmd "" in_ws "$ws" env "JAVA_OPTS='open" "$VANTLE" compile
case "$GOT_ERR" in
  "java.lang.IllegalArgumentException: Failed to parse shell args: "*"Vantle launcher failed. See out/vantle-launcher/log for details."$'\n') ;;
  *) fail "unsplittable JAVA_OPTS: $GOT_ERR" ;;
esac
check_eq "unsplittable JAVA_OPTS: exit code" "$GOT_CODE" 1

begin_case log-write-fails
ws="$WORK/ws"
mkdir -p "$ws"
: >"$ws/out"
printf '%s\n' '${VANTLE_E2E_MISSING}' >"$ws/.vantle-repositories"
run_cmd "" in_ws "$ws" "$VANTLE" compile
check_eq "a failed log write: exit code" "$GOT_CODE" 1
case "$GOT_ERR" in
  "${trace}java.nio.file.NotDirectoryException: $ws/out/vantle-launcher"*) ;;
  *) fail "a failed log write: the original failure comes first: $GOT_ERR" ;;
esac

begin_case unguarded
ws="$WORK/ws"
new_ws "$ws"
printf '%s\n' 'vantle-separate-bsp-output-dir: [' >"$ws/build.vantle.yaml"
run_cmd "" in_ws "$ws" "$VANTLE" --bsp
check_eq "a failure before the guarded steps: exit code" "$GOT_CODE" 1
case "$GOT_ERR" in
  "vantle.api.daemon.VantleException: Failed parsing build header: "*) ;;
  *) fail "a failure before the guarded steps: $GOT_ERR" ;;
esac
[ -e "$ws/out/vantle-launcher" ] && fail "a failure before the guarded steps was logged"

begin_case daemon-dies
ws="$WORK/ws"
new_ws "$ws"
run_cmd "" in_ws "$ws" env VANTLE_TEST_DAEMON_DIE='no luck today' "$VANTLE" compile
check_eq "a daemon that dies: exit code" "$GOT_CODE" 1
case "$GOT_ERR" in
  "Server died during startup: "*"no luck today"*) ;;
  *) fail "a daemon that dies: $GOT_ERR" ;;
esac
case "$GOT_ERR" in
  *"Vantle launcher failed"*) fail "a daemon that dies points at the log" ;;
esac
finish
