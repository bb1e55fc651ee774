# vantle-probe rpc: the launcher's client against scripted daemon lines.
. "$(dirname "$0")/lib.sh"

dir="$WORK"
# script LINE...: writes the lines to a new script file and prints its path.
script() {
  local f
  f="$(mktemp "$dir/XXXXXX")"
  printf '%s\n' "$@" >"$f"
  printf '%s' "$f"
}
rpc() { timeout 30 "$PROBE" rpc "$@"; }

init='launcher: {"interactive":false,"clientPid":4242,"clientVantleVersion":"probe","clientJavaVersion":"","clientJvmOpts":[],"args":[],"env":{},"userSpecifiedProperties":{},"vantleRepositories":[]}'
ask='launcher: {"$type":"Ask","data":{"$type":"RunCommand"}}'
gone='error: java.lang.IllegalStateException: Vantle daemon terminated unexpectedly. Connection DaemonRpcClient'

# A whole run: output relayed, requests answered in order, the exit code returned.
s="$(script \
  'send {"$type":"Stdout","msg":{"$type":"Print","s":"hi\n"}}' \
  'send {"$type":"Log","message":{"$type":"Error","s":"not shown"}}' \
  'send {"$type":"Ask","data":{"$type":"RunSubprocess","config":{"cmd":["sh","-c","echo child; exit 3"],"env":{},"cwd":"/"}}}' \
  read \
  'send {"$type":"Ask","data":{"$type":"GetTerminalDims"}}' \
  'send {"msg":"Flush","$type":"Stderr"}' \
  'send {"$type":"Response","data":[1,{"exitCode":7,"metadata":"m"}]}')"
expect "child
$init
$ask
"'launcher: {"$type":"Response","data":[1,{"exitCode":3}]}
launcher: {"$type":"Response","data":[1,{"width":null,"height":null}]}
stdout: Print "hi\n"
stderr: Flush
result: exitCode 7
' 0 rpc "$s"

# The words of the handshake.
s="$(script 'send {"$type":"Response","data":[1,{"exitCode":0}]}')"
expect 'launcher: {"interactive":false,"clientPid":4242,"clientVantleVersion":"probe","clientJavaVersion":"","clientJvmOpts":[],"args":["compile","-w"],"env":{},"userSpecifiedProperties":{},"vantleRepositories":[]}
'"$ask"'
result: exitCode 0
' 0 rpc "$s" compile -w

# Standard input: the waiting bytes, then its end.
s="$(script 'send {"$type":"Ask","data":{"$type":"PollStdin"}}' read \
  'send {"$type":"Ask","data":{"$type":"PollStdin"}}' read \
  'send {"$type":"Response","data":[1,{"exitCode":0}]}')"
expect_stdin 'hey' "$init
$ask"'
launcher: {"$type":"Response","data":[1,{"bytes":[104,101,121]}]}
launcher: {"$type":"Response","data":[1,{"bytes":[],"eof":true}]}
result: exitCode 0
' 0 rpc "$s"

# The daemon ends the conversation without answering.
expect "$init
$ask
stdout: Flush
$gone
" 1 rpc "$(script 'send {"$type":"Stdout","msg":"Flush"}' end)"
expect "$init
$ask
$gone
" 1 rpc "$(script end)"
expect "$init
$ask
stdout: Flush
$gone
" 1 rpc "$(script 'raw {"$type":"Stdout","msg":"Flush"}\r\n\r\n')"

# The daemon's error chain.
expect "$init
$ask
"'error: vantle.api.daemon.Result$SerializedException: boom
caused by: vantle.api.daemon.Result$SerializedException: root
' 1 rpc "$(script 'send {"$type":"Response","data":[0,{"exceptions":[{"clsName":"a.B","msg":"boom","stack":[]},{"clsName":"a.C","msg":"root","stack":[]}]}]}')"

# A failing request is answered with its error chain; an unknown one fails the call unanswered.
expect "$init
$ask"'
launcher: {"$type":"Response","data":[1,{"exitCode":1}]}
result: exitCode 0
' 0 rpc "$(script 'send {"$type":"Ask","data":{"$type":"RunSubprocess","config":{"cmd":["/no/such"],"env":{},"cwd":"/"}}}' read 'send {"$type":"Response","data":[1,{"exitCode":0}]}')"
expect "$init
$ask"'
error: quarlo.core.TraceVisitor.TraceException: $
caused by: quarlo.core.Abort: invalid tag for tagged object: Shutdown
' 1 rpc "$(script 'send {"$type":"Ask","data":{"$type":"Shutdown"}}' 'send {"$type":"Response","data":[1,{"exitCode":0}]}')"

# Malformed lines.
expect "$init
$ask"'
error: quarlo.core.TraceVisitor.TraceException: $
caused by: quarlo.core.AbortException: invalid tag for tagged object: vantle.rpc.VantleRpcServerToClient.Stdout at index 9
caused by: quarlo.core.Abort: invalid tag for tagged object: vantle.rpc.VantleRpcServerToClient.Stdout
' 1 rpc "$(script 'send {"$type":"vantle.rpc.VantleRpcServerToClient.Stdout","msg":"Flush"}')"
expect "$init
$ask"'
error: java.nio.charset.MalformedInputException: Input length = 1
' 1 rpc "$(script 'raw {"$type":"Stdout","msg":{"$type":"Print","s":"\xff"}}\n')"
expect "$init
$ask"'
error: quarlo.core.TraceVisitor.TraceException: $
caused by: quarlo.core.Abort: expected dictionary got null
' 1 rpc "$(script 'send null')"

# Text leaves as UTF-8 with a lone surrogate as "?".
expect "$init
$ask"'
stdout: Print "a?b€"
result: exitCode 0
' 0 rpc "$(script 'send {"$type":"Stdout","msg":{"$type":"Print","s":"a\ud83db\u20ac"}}' 'send {"$type":"Response","data":[1,{"exitCode":0}]}')"

# Many messages go through.
s="$(script 'repeat 20000 {"$type":"Stdout","msg":{"$type":"Print","s":"x"}}' 'send {"$type":"Response","data":[1,{"exitCode":0}]}')"
got="$(rpc "$s" | grep -c '^stdout: Print "x"$')"
[ "$got" = 20000 ] || fail "repeat: $got lines relayed"

# Usage.
"$PROBE" rpc --help | grep -q '^  send LINE' || fail "rpc --help"
expect_err '' $'vantle-probe rpc: line 1: unknown step: jump\n' 2 rpc "$(script 'jump')"
finish
