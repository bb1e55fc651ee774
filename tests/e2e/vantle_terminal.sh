# The daemon's terminal requests served by vantle: the terminal size in a
# tmux pane of a known size, and standard-input polling from a pipe and from
# a terminal (typed text, then the end of input). Every run of the script has
# a tmux server of its own.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/launcher_lib.sh"
launcher_need
if ! command -v tmux >/dev/null; then
  echo "skipped: tmux is not installed (scripts/setup test)"
  exit 77
fi

sock="$E2E_ROOT/tmux.sock"
tm() { tmux -S "$sock" -f /dev/null "$@"; }
on_exit 'tm kill-server 2>/dev/null'

# Waits until the pane shows a line starting "code=", then prints the pane.
pane_when_done() {
  local waited=0
  while ! tm capture-pane -p -t "$1" | grep -q '^code='; do
    [ "$waited" -ge 20000 ] && { tm capture-pane -p -t "$1"; return 1; }
    sleep 0.05; waited=$((waited + 50))
  done
  tm capture-pane -p -t "$1" | sed -e '/^$/d'
}

begin_case pipe
ws="$WORK/ws"
new_ws "$ws"
expect_stdin $'piped\ninput' $'piped\ninput' 0 in_ws "$ws" "$VANTLE" stdin
expect_stdin "" "" 0 in_ws "$ws" "$VANTLE" stdin

begin_case terminal
ws="$WORK/ws"
new_ws "$ws"
run="cd '$ws' && VANTLE_TEST_DAEMON_RECORD='$ws/rec' '$VANTLE'"
# The server carries this case's mark, so ending the case ends its panes too.
run_cmd "" tmux -S "$sock" -f /dev/null new-session -d -s dims -x 97 -y 31 \
  "$run dims; echo code=\$?; sleep 60"
check_eq "tmux starts" "$GOT_CODE$GOT_ERR" 0
check_eq "the size of a 97x31 pane" "$(pane_when_done dims)" "$(printf '%s\n' 'dims 97 31' code=0)"

tm new-session -d -s stdin -x 80 -y 24 "$run stdin out=END; echo; echo code=\$?; sleep 60"
# Typed once the daemon polls: its output follows the terminal's echo.
sleep 1
tm send-keys -t stdin 'typed text' Enter
sleep 0.5
tm send-keys -t stdin C-d
check_eq "typed input, then the end of input" "$(pane_when_done stdin)" \
  "$(printf '%s\n' 'typed text' 'typed text' END code=0)"
stop_daemon "$ws"
finish
