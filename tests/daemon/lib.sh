# Helpers of the test daemon's own tests; source it with JAVA and JAR set.
#   start_daemon DIR KIND        starts the daemon on DIR (KIND true = file locks,
#                                false = PID locks) from DIR/sandbox; sets DAEMON_PID
#   wait_for_file FILE [MS]      waits until FILE exists (default 20000 ms)
#   wait_gone PID [MS]           waits until the process PID has ended (default 5000 ms)
#   converse PORT ANSWERS WORD...  one run: sends the handshake with the words as args
#                                and the run command, prints every line received until
#                                the final response (or "EOF"), answering each request
#                                with the next line of the file ANSWERS
#   check NAME GOT WANT          compares two texts
#   finish                       exits 1 when any check failed
failures=0
TMP="$(mktemp -d)"
children=()
cleanup() {
  local p
  for p in "${children[@]}"; do kill -9 "$p" 2>/dev/null; done
  rm -rf "$TMP"
}
trap cleanup EXIT

start_daemon() {
  local dir="$1" kind="$2"
  mkdir -p "$dir/sandbox"
  (cd "$dir/sandbox" && exec "$JAVA" -cp "$JAR" vantle.daemon.VantleDaemonMain "$dir" regular "$kind" \
     >"$dir/stdout" 2>"$dir/stderr") &
  DAEMON_PID=$!
  children+=("$DAEMON_PID")
}

wait_for_file() {
  local file="$1" ms="${2:-20000}" waited=0
  while [ ! -e "$file" ]; do
    if [ "$waited" -ge "$ms" ]; then echo "timed out waiting for $file"; return 1; fi
    sleep 0.02; waited=$((waited + 20))
  done
}

wait_gone() {
  local pid="$1" ms="${2:-5000}" waited=0
  while kill -0 "$pid" 2>/dev/null && ! grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null; do
    if [ "$waited" -ge "$ms" ]; then echo "process $pid still alive"; return 1; fi
    sleep 0.02; waited=$((waited + 20))
  done
}

json_str() {
  local s="$1"
  s="${s//\\/\\\\}"; s="${s//\"/\\\"}"; s="${s//$'\n'/\\n}"; s="${s//$'\t'/\\t}"
  printf '"%s"' "$s"
}

handshake() {
  local args="" w
  for w in "$@"; do args="${args:+$args,}$(json_str "$w")"; done
  printf '{"interactive":false,"clientPid":%s,"clientVantleVersion":"0.1.0","clientJavaVersion":"","clientJvmOpts":[],"args":[%s],"env":{"VANTLE_TEST_DAEMON_RECORD":%s},"userSpecifiedProperties":{},"vantleRepositories":[]}' \
    "$$" "$args" "$(json_str "${RECORD:-}")"
}

converse() {
  local port="$1" answers="$2" line fd
  shift 2
  exec {fd}<>"/dev/tcp/127.0.0.1/$port" || { echo "cannot connect"; return 1; }
  { handshake "$@"; printf '\n{"$type":"Ask","data":{"$type":"RunCommand"}}\n'; } >&$fd
  local n=0
  while true; do
    if ! IFS= read -r -t 10 line <&$fd; then echo "EOF"; break; fi
    printf '%s\n' "$line"
    case "$line" in
      '{"$type":"Response"'*) break ;;
      '{"$type":"Ask"'*) n=$((n + 1)); sed -n "${n}p" "$answers" >&$fd ;;
    esac
  done
  exec {fd}<&-
}

check() {
  if [ "$2" != "$3" ]; then
    failures=$((failures + 1))
    printf 'FAIL: %s\n  expected: %q\n  got:      %q\n' "$1" "$3" "$2"
  fi
}

finish() {
  if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
  echo "all checks passed"
}
