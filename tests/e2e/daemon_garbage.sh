# Garbage in the daemon directory's files, and what each recovers to within
# the time limit of launch-or-connect: a registered daemon with an unreadable
# processId or socketPort makes the run end with the time-out error after
# about 10 s (the cases run side by side); an unreadable fingerprint counts
# as none; lock files of dead or malformed holders are replaced; a port that
# another user listens on never receives the handshake.
PROBE="$1" ENV_FILE="$2"
. "$(dirname "$0")/daemon_lib.sh"
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# A running daemon in a directory of its own, for each case.
start_case() {
  local dir="$TMP/$1/vantle-daemon"
  mkdir -p "$TMP/$1"
  drun "$dir" -- pid
  [ "$RC" = 0 ] || check "$1: daemon started" "$RC: $ERR" 0
}
# Runs the probe in the background; its results land in DIR.{out,err,rc}.
run_bg() {
  local dir="$1"
  shift
  ( "$PROBE" daemon-run --dir "$dir" --classpath "$JAR" --log /dev/null -- "$@" \
      >"$dir.out" 2>"$dir.err"; echo "$?" >"$dir.rc" ) &
}

# Foreign listener: as user nobody, counting the bytes each connection sends.
foreign_port=""
if [ "$(id -u)" = 0 ]; then
  setpriv --reuid=65534 --regid=65534 --clear-groups perl -MIO::Socket::INET -e '
    $| = 1;
    my $s = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0, Listen => 16) or die;
    print $s->sockport, "\n";
    while (my $c = $s->accept) { my $n = sysread($c, my $buf, 65536) // 0; print "got $n\n"; close $c }
  ' >"$TMP/foreign" 2>&1 &
  foreign=$!
  daemon_pids+=("$foreign")
  for _ in $(seq 1 500); do [ -s "$TMP/foreign" ] && break; sleep 0.01; done
  foreign_port="$(head -n1 "$TMP/foreign")"
fi

slow_cases=(pid-empty pid-text pid-huge pid-newline port-text port-huge port-negative)
[ -n "$foreign_port" ] && slow_cases+=(port-foreign)
jobs_=()
for c in "${slow_cases[@]}"; do start_case "$c" & jobs_+=($!); done
wait "${jobs_[@]}"
declare -A garbage=(
  [pid-empty]="processId:" [pid-text]="processId:abc" [pid-huge]="processId:99999999999999999999"
  [pid-newline]="processId:NEWLINE" [port-text]="socketPort:abc" [port-huge]="socketPort:99999"
  [port-negative]="socketPort:-1" [port-foreign]="socketPort:$foreign_port")
started="$(now_ms)"
jobs_=()
for c in "${slow_cases[@]}"; do
  dir="$TMP/$c/vantle-daemon"
  file="${garbage[$c]%%:*}" value="${garbage[$c]#*:}"
  real_pid="$(daemon_pid "$dir")"
  echo "$real_pid" >"$TMP/$c/real-pid"
  if [ "$value" = NEWLINE ]; then printf '%s\n' "$real_pid" >"$dir/$file"; else printf '%s' "$value" >"$dir/$file"; fi
  run_bg "$dir" pid
  jobs_+=($!)
done
wait "${jobs_[@]}"
elapsed=$(($(now_ms) - started))
for c in "${slow_cases[@]}"; do
  dir="$TMP/$c/vantle-daemon"
  check "$c: exit code" "$(cat "$dir.rc")" 1
  check "$c: the time-out" "$(head -n1 "$dir.err")" "java.lang.Exception: server launch failed (timeout was 10000ms)"
  # Let the daemon go: give it its id back.
  printf '%s' "$(cat "$TMP/$c/real-pid")" >"$dir/processId"
done
check "port-text: cause" "$(sed -n 2p "$TMP/port-text/vantle-daemon.err")" \
  'Caused by: java.lang.NumberFormatException: For input string: "abc"'
check "port-negative: cause" "$(sed -n 2p "$TMP/port-negative/vantle-daemon.err")" \
  'Caused by: java.lang.IllegalArgumentException: port out of range:-1'
if [ -n "$foreign_port" ]; then
  check "port-foreign: cause" "$(sed -n 2p "$TMP/port-foreign/vantle-daemon.err")" \
    "Caused by: java.net.ConnectException: The socket listening on port $foreign_port does not belong to this user"
  check "port-foreign: nothing was sent to it" "$(tail -n +2 "$TMP/foreign" | sort -u)" "got 0"
fi
# Each run ends soon after its 10 s limit; a loaded machine may add some.
[ "$elapsed" -lt 40000 ] || check "time-outs: bounded" "${elapsed} ms" "< 40000 ms"

# A dead daemon's files naming a port that another user now listens on: a
# new daemon is started and the stale port never read.
if [ -n "$foreign_port" ]; then
  D="$TMP/stale-port/vantle-daemon"
  mkdir -p "$D"
  printf '4194305' >"$D/processId"
  printf '%s' "$foreign_port" >"$D/socketPort"
  drun "$D" -- 'out=ok'
  check "stale port: run" "$RC:$OUT:$ERR" "0:ok:"
  check "stale port: nothing was sent to it" "$(tail -n +2 "$TMP/foreign" | sort -u)" "got 0"
  stop_daemon "$D"
fi

# An unreadable fingerprint counts as none: the daemon is kept.
D="$TMP/fingerprint/vantle-daemon"
mkdir -p "$TMP/fingerprint"
drun "$D" -- pid
first="$OUT"
for bad in '' '{' '[]' '{"vantleVersion":1}' '{"vantleVersion":"x","javaVersion":"","jvmOpts":[]}'; do
  printf '%s' "$bad" >"$D/daemonLaunchFingerprint.json"
  drun "$D" -- pid
  check "fingerprint '$bad': same daemon" "$OUT$ERR" "$first"
done

# Lock files of dead or malformed holders are replaced, for both kinds (the
# file kind never reads them).
start1="$(perl -e 'print 1')"
for kind in pid file; do
  opts=()
  [ "$kind" = file ] && opts=(--file-locks)
  for bad in '' 'abc' '123:' ':456' '4194305:1' '99999999999999999999:1' "1:$start1"; do
    D="$TMP/locks-$kind-${#bad}-$RANDOM/vantle-daemon"
    mkdir -p "$D"
    printf '%s' "$bad" >"$D/launcherLock"
    printf '%s' "$bad" >"$D/daemonLock"
    drun "$D" "${opts[@]}" -- 'out=ok'
    check "$kind lock files '$bad': run" "$RC:$OUT:$ERR" "0:ok:"
    stop_daemon "$D"
  done
done
finish
