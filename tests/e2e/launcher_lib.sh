# Helpers of the launcher's end-to-end scripts, sourced after lib.sh. They run
# the built `vantle` against the test daemon (tests/daemon) in workspaces of
# their own.
#
#   launcher_need                  skips the script unless vantle and the test
#                                  daemon are built; sets TEST_VERSION and
#                                  TEST_PUBLISHED (the daemon's published jar)
#   new_ws DIR [JVM_ID]            makes the workspace DIR (JVM_ID: the value of
#                                  .vantle-jvm-version, default system) whose
#                                  class-path memo names the test daemon's jar,
#                                  and whose JVMs record into DIR/rec
#   seed_classpath DIR [OUT]       writes the class-path memo of DIR (output
#                                  directory OUT, default out) for DIR's
#                                  .vantle-repositories
#   seed_java_home DIR ID HOME     writes the Java-home memo of DIR for ID
#   in_ws DIR CMD...               runs CMD in DIR with the case's environment
#   daemon_pid DIR                 the pid in DIR/out/vantle-daemon/processId
#   stop_daemon DIR                asks the daemon of DIR to exit and waits
#   launch_dir DIR PID             the record directory of the JVM PID
#   launches DIR MAIN              the record directories of JVMs of main class MAIN
#   rec_item FILE N                line N of a record file

launcher_need() {
  need VANTLE VANTLE_TEST_REPO VANTLE_TEST_DAEMON_JAR VANTLE_TEST_DAEMON_ENV_FILE
  # shellcheck disable=SC1090
  . "$VANTLE_TEST_DAEMON_ENV_FILE"
  TEST_VERSION="$VANTLE_TEST_DAEMON_VERSION"
  TEST_PUBLISHED="$VANTLE_TEST_REPO/com/orvedal/vantle-runner-daemon_3/$TEST_VERSION/vantle-runner-daemon_3-$TEST_VERSION.jar"
  unset COURSIER_REPOSITORIES JAVA_OPTS JDK_JAVA_OPTIONS VANTLE_OUTPUT_DIR VANTLE_BSP_OUTPUT_DIR \
    VANTLE_NO_SEPARATE_BSP_OUTPUT_DIR VANTLE_SERVER_TIMEOUT_MILLIS VANTLE_EXECUTABLE_PATH \
    VANTLE_TEST_EXIT_AFTER_BSP_CHECK VANTLE_WORKSPACE_ROOT
}

# The repositories of DIR sorted by text and joined by SEP (LC_ALL=C sorts
# ASCII texts as the launcher does).
sorted_repos() {
  local dir="$1" sep="$2"
  [ -f "$dir/.vantle-repositories" ] || return 0
  grep -v '^[[:space:]]*\(#\|$\)' "$dir/.vantle-repositories" | LC_ALL=C sort | paste -sd"$sep" -
}

json_text() {
  local s="$1"
  s="${s//\\/\\\\}"; s="${s//\"/\\\"}"
  printf '"%s"' "$s"
}

# The memo directory of the output directory OUT, its daemon directory
# owner-only as the launcher makes it.
memo_dir() {
  mkdir -p "$1"
  [ -d "$1/vantle-daemon" ] || mkdir -m 700 "$1/vantle-daemon"
  mkdir -p "$1/vantle-daemon/cache"
}

seed_classpath() {
  local dir="$1" out="${2:-out}" key
  key="$TEST_VERSION |$(sorted_repos "$dir" '|')"
  memo_dir "$dir/$out"
  printf '[%s,[%s]]' "$(json_text "$key")" "$(json_text "$TEST_PUBLISHED")" \
    >"$dir/$out/vantle-daemon/cache/vantle-daemon-classpath"
}

seed_java_home() {
  local dir="$1" id="$2" home="$3" out="${4:-out}" key
  key="$id:0.0.4-162-4be9be:$(sorted_repos "$dir" ':')"
  memo_dir "$dir/$out"
  printf '[%s,%s]' "$(json_text "$key")" "$(json_text "$home")" \
    >"$dir/$out/vantle-daemon/cache/java-home"
}

new_ws() {
  local dir="$1" id="${2:-system}"
  mkdir -p "$dir/rec"
  printf '%s\n' "$id" >"$dir/.vantle-jvm-version"
  seed_classpath "$dir"
}

in_ws() {
  local dir="$1"
  shift
  (cd "$dir" && VANTLE_TEST_DAEMON_RECORD="$dir/rec" "$@")
}

daemon_pid() { cat "$1/out/vantle-daemon/processId" 2>/dev/null; }

stop_daemon() {
  local dir="$1" pid waited=0
  pid="$(daemon_pid "$dir")" || return 0
  rm -f "$dir/out/vantle-daemon/processId"
  while is_running "$pid"; do
    [ "$waited" -ge 10000 ] && { fail "daemon $pid of $dir did not exit"; return 1; }
    sleep 0.02; waited=$((waited + 20))
  done
}

launch_dir() { printf '%s/rec/launch-%s' "$1" "$2"; }

launches() {
  local dir="$1" main="$2" d
  for d in "$dir"/rec/launch-*; do
    [ -f "$d/main" ] && [ "$(cat "$d/main")" = "$main" ] && printf '%s\n' "$d"
  done
}

rec_item() { sed -n "${2}p" "$1"; }

# Fails unless TEXT equals WANT.
check_eq() {
  if [ "$2" != "$3" ]; then
    failures=$((failures + 1))
    printf 'FAIL: %s\n  expected: %q\n  got:      %q\n' "$1" "$3" "$2"
  fi
}
