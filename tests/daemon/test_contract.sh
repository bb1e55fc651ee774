# The daemon's contract with both lock kinds, from outside: lock, processId and
# socketPort, one run per connection in the line protocol, several connections
# at once, the records, and the exit once processId is removed.
JAVA="$1" JAR="$2"
. "$(dirname "$0")/lib.sh"

# case NAME ANSWERS WANT WORD...: one run's received lines must equal WANT.
case_run() {
  local name="$1" answers="$2" want="$3"
  shift 3
  printf '%s' "$answers" >"$TMP/answers"
  check "$name" "$(converse "$port" "$TMP/answers" "$@")" "$want"
}

for kind in false true; do
  D="$TMP/daemon-$kind"
  RECORD="$TMP/record-$kind"
  export VANTLE_TEST_DAEMON_RECORD="$RECORD"
  start_daemon "$D" "$kind"
  wait_for_file "$D/socketPort" || { failures=$((failures + 1)); cat "$D/stderr"; continue; }
  port="$(cat "$D/socketPort")"
  check "$kind: processId" "$(cat "$D/processId")" "$DAEMON_PID"
  check "$kind: bare digits" "$(grep -c '' "$D/socketPort" "$D/processId")" \
    "$D/socketPort:1"$'\n'"$D/processId:1"
  check "$kind: no line end" "$(tail -c 1 "$D/socketPort" | tr -d 0-9 | wc -c)" "0"
  if [ "$kind" = false ]; then
    check "pid lock content" "$(cat "$D/daemonLock")" \
      "$DAEMON_PID:$("$JAVA" -cp "$JAR" vantle.daemon.LockTool start-time "$DAEMON_PID")"
  else
    check "file lock held" "$("$JAVA" -cp "$JAR" vantle.daemon.LockTool probe file "$D/daemonLock")" held
  fi

  case_run "$kind: console and log" "" \
'{"$type":"Stdout","msg":{"$type":"Print","s":"hi\n"}}
{"$type":"Stderr","msg":{"$type":"Print","s":"oops \"q\""}}
{"$type":"Stdout","msg":{"$type":"Print","s":null}}
{"$type":"Stderr","msg":{"$type":"Print","s":null}}
{"$type":"Stdout","msg":"Flush"}
{"$type":"Stderr","msg":"Flush"}
{"$type":"Log","message":{"$type":"Warn","s":"careful"}}
{"$type":"Log","message":{"$type":"Ticker","s":"t"}}
{"$type":"Response","data":[1,{"exitCode":3,"metadata":"m"}]}' \
    'out=hi\n' 'err=oops "q"' out-null err-null flush-out flush-err log=warn:careful log=Ticker:t \
    --use-file-locks exit=3 metadata=m

  case_run "$kind: terminal size" \
'{"$type":"Response","data":[1,{"width":80,"height":null}]}
{"$type":"Response","data":[0,{"exceptions":[{"clsName":"java.io.IOException","msg":"no tty","stack":[]}]}]}
' \
'{"$type":"Ask","data":{"$type":"GetTerminalDims"}}
{"$type":"Stdout","msg":{"$type":"Print","s":"dims 80 null\n"}}
{"$type":"Ask","data":{"$type":"GetTerminalDims"}}
{"$type":"Stderr","msg":{"$type":"Print","s":"dims failed: java.io.IOException: no tty\n"}}
{"$type":"Response","data":[1,{"exitCode":0}]}' dims dims

  # The second poll ends inside a two-byte character, which is printed whole.
  case_run "$kind: standard input" \
'{"$type":"Response","data":[1,{"bytes":[104,105]}]}
{"$type":"Response","data":[1,{"bytes":[]}]}
{"$type":"Response","data":[1,{"bytes":[-61]}]}
{"$type":"Response","data":[1,{"bytes":[-87,10],"eof":true}]}
' \
'{"$type":"Ask","data":{"$type":"PollStdin"}}
{"$type":"Stdout","msg":{"$type":"Print","s":"hi"}}
{"$type":"Ask","data":{"$type":"PollStdin"}}
{"$type":"Ask","data":{"$type":"PollStdin"}}
{"$type":"Ask","data":{"$type":"PollStdin"}}
{"$type":"Stdout","msg":{"$type":"Print","s":"é\n"}}
{"$type":"Response","data":[1,{"exitCode":0}]}' stdin

  printf '{\n  "cmd": ["sh", "-c", "exit 7"],\n  "env": [["A", "1"]],\n  "cwd": "/",\n  "timeoutMillis": 0\n}\n' >"$TMP/sub.json"
  case_run "$kind: subprocess" \
'{"$type":"Response","data":[1,{"exitCode":7}]}
{"$type":"Response","data":[1,{"exitCode":0}]}
' \
'{"$type":"Ask","data":{"$type":"RunSubprocess","config":{"cmd":["sh","-c","exit 7"],"env":[["A","1"]],"cwd":"/","timeoutMillis":0}}}
{"$type":"Stdout","msg":{"$type":"Print","s":"subprocess exit 7\n"}}
{"$type":"Ask","data":{"$type":"RunSubprocess","config":{"cmd":["true"],"env":{},"cwd":"/tmp","propagateEnv":false}}}
{"$type":"Stdout","msg":{"$type":"Print","s":"subprocess exit 0\n"}}
{"$type":"Response","data":[1,{"exitCode":0}]}' \
    "sub=$TMP/sub.json" 'sub={"cmd":["true"],"env":{},"cwd":"/tmp","propagateEnv":false}'

  case_run "$kind: error chain" "" \
'{"$type":"Stdout","msg":{"$type":"Print","s":"before"}}
{"$type":"Response","data":[0,{"exceptions":[{"clsName":"vantle.daemon.TestDaemonException","msg":"outer","stack":[{"declaringClass":"vantle.daemon.Tasks","methodName":"level0","fileName":["Tasks.java"],"lineNumber":1}]},{"clsName":"vantle.daemon.TestDaemonException","msg":null,"stack":[{"declaringClass":"vantle.daemon.Tasks","methodName":"level1","fileName":["Tasks.java"],"lineNumber":2}]}]}]}' \
    out=before 'error=outer|' out=after
  case_run "$kind: empty error chain" "" '{"$type":"Response","data":[0,{"exceptions":[]}]}' error-empty
  case_run "$kind: drop" "" $'{"$type":"Stdout","msg":{"$type":"Print","s":"x"}}\nEOF' out=x drop out=y

  printf '{"$type":"Stdout","msg":"Flush"}\n\nnot json\n' >"$TMP/raw"
  case_run "$kind: raw lines" "" \
$'{"$type":"Stdout","msg":"Flush"}\n\nnot json\n{"$type":"Response","data":[1,{"exitCode":0}]}' "raw=$TMP/raw"
  case_run "$kind: bad word" "" \
'{"$type":"Stderr","msg":{"$type":"Print","s":"test daemon: the task word needs a 32-bit number: exit=4294967296\n"}}
{"$type":"Response","data":[1,{"exitCode":2}]}' exit=4294967296 out=never
  case_run "$kind: bad sleep" "" \
'{"$type":"Stderr","msg":{"$type":"Print","s":"test daemon: the task word needs an argument: sleep\n"}}
{"$type":"Response","data":[1,{"exitCode":2}]}' sleep
  case_run "$kind: exit codes outside a byte" "" '{"$type":"Response","data":[1,{"exitCode":-1}]}' exit=256 exit=-1

  got="$(converse "$port" /dev/null compile)"
  case "$got" in
    *'"s":"Hello from the Vantle test daemon (pid '"$DAEMON_PID"', run '*').\nTask words: compile\n"}}'*'"exitCode":0'*) ;;
    *) check "$kind: greeting" "$got" "a greeting naming compile" ;;
  esac

  # retry=2: the first two runs of this directory answer 101, the third 0.
  codes=""
  for i in 1 2 3; do
    codes="$codes $(converse "$port" /dev/null retry=2 | sed -n 's/.*"exitCode":\([0-9]*\).*/\1/p')"
  done
  check "$kind: retry" "$codes" " 101 101 0"

  # Two runs at once: the second finishes while the first waits for a file.
  converse "$port" /dev/null "wait-file=$TMP/go-$kind" out=first >"$TMP/first" &
  first=$!
  check "$kind: concurrent second" "$(converse "$port" /dev/null out=second pid)" \
'{"$type":"Stdout","msg":{"$type":"Print","s":"second"}}
{"$type":"Stdout","msg":{"$type":"Print","s":"pid '"$DAEMON_PID"'\n"}}
{"$type":"Response","data":[1,{"exitCode":0}]}'
  touch "$TMP/go-$kind"
  wait "$first"
  check "$kind: concurrent first" "$(cat "$TMP/first")" \
'{"$type":"Stdout","msg":{"$type":"Print","s":"first"}}
{"$type":"Response","data":[1,{"exitCode":0}]}'

  # Another user may run words, but none that reads a file or probes a path, and
  # its handshake cannot choose where the daemon records.
  if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    echo secret >"$TMP/secret"
    foreign() {
      setpriv --reuid=65534 --regid=65534 --clear-groups bash -c '
        exec 3<>"/dev/tcp/127.0.0.1/$1" || exit 9
        printf "%s\n%s\n" "$2" "$3" >&3
        while IFS= read -r -t 10 line <&3; do echo "$line"; done' \
        _ "$port" "$(RECORD="$TMP/foreign-record" handshake "$@")" '{"$type":"Ask","data":{"$type":"RunCommand"}}'
    }
    for word in "raw=$TMP/secret" "sub=$TMP/sub.json" "wait-file=$TMP/secret"; do
      check "$kind: foreign user, $word" "$(foreign out=a "$word" out=b)" \
'{"$type":"Stdout","msg":{"$type":"Print","s":"a"}}
{"$type":"Stderr","msg":{"$type":"Print","s":"test daemon: '"$word"' refused for a peer of another user\n"}}
{"$type":"Response","data":[1,{"exitCode":2}]}'
    done
    check "$kind: foreign user, no record" "$(ls "$TMP/foreign-record" 2>&1)" \
      "ls: cannot access '$TMP/foreign-record': No such file or directory"
  fi

  # Many runs at once, each with its own output and exit code.
  many=()
  for i in $(seq 1 16); do
    converse "$port" /dev/null "out=run $i" sleep=50 "exit=$i" >"$TMP/many-$i" &
    many+=($!)
  done
  wait "${many[@]}"
  for i in $(seq 1 16); do
    check "$kind: many runs, run $i" "$(cat "$TMP/many-$i")" \
'{"$type":"Stdout","msg":{"$type":"Print","s":"run '"$i"'"}}
{"$type":"Response","data":[1,{"exitCode":'"$i"'}]}'
  done

  # Records: the launch, and the raw lines of every run in order.
  L="$RECORD/launch-$DAEMON_PID"
  check "$kind: recorded args" "$(cat "$L/args")" "$D"$'\nregular\n'"$kind"
  check "$kind: recorded cwd" "$(cat "$L/cwd")" "$D/sandbox"
  check "$kind: recorded main" "$(cat "$L/main")" VantleDaemonMain
  check "$kind: recorded env" "$(grep -c "^VANTLE_TEST_DAEMON_RECORD=$RECORD\$" "$L/env")" 1
  check "$kind: recorded props" "$(grep -c '^file.separator=/$' "$L/props")" 1
  check "$kind: recorded cmdline" "$(tail -n 4 "$L/cmdline")" \
    "vantle.daemon.VantleDaemonMain"$'\n'"$D"$'\nregular\n'"$kind"
  check "$kind: recorded run" "$(cat "$RECORD/run-$DAEMON_PID-1.in")" \
    "$(handshake 'out=hi\n' 'err=oops "q"' out-null err-null flush-out flush-err log=warn:careful log=Ticker:t --use-file-locks exit=3 metadata=m)"$'\n{"$type":"Ask","data":{"$type":"RunCommand"}}'
  check "$kind: recorded answers" "$(sed -n 3,4p "$RECORD/run-$DAEMON_PID-2.in")" \
'{"$type":"Response","data":[1,{"width":80,"height":null}]}
{"$type":"Response","data":[0,{"exceptions":[{"clsName":"java.io.IOException","msg":"no tty","stack":[]}]}]}'

  rm "$D/processId"
  wait_gone "$DAEMON_PID" || failures=$((failures + 1))
  if [ "$kind" = false ]; then
    check "$kind: files left" "$(cd "$D" && ls -A)" $'retryCount\nsandbox\nstderr\nstdout'
  else
    check "$kind: files left" "$(cd "$D" && ls -A)" $'daemonLock\nretryCount\nsandbox\nstderr\nstdout'
    check "file lock free" "$("$JAVA" -cp "$JAR" vantle.daemon.LockTool probe file "$D/daemonLock")" free
  fi
done
finish
