# vantle-probe rpc in a real terminal: the daemon's GetTerminalDims is answered
# with the size of a tmux pane. Each run has a tmux server of its own (socket
# in this script's temporary directory) that the trap ends.
. "$(dirname "$0")/lib.sh"

if ! command -v tmux >/dev/null; then
  echo "tmux is not installed (scripts/setup test installs it)"
  exit 1
fi
dir="$WORK"
sock="$dir/socket"
on_exit 'tmux -S "$sock" kill-server 2>/dev/null'
printf 'set-option -g status off\nset-option -g remain-on-exit on\n' >"$dir/tmux.conf"
printf '%s\n' 'send {"$type":"Ask","data":{"$type":"GetTerminalDims"}}' read \
  'send {"$type":"Response","data":[1,{"exitCode":0}]}' >"$dir/script"

# in_pane COLS ROWS PATH: the launcher lines of the conversation in a pane of
# that size whose PATH is PATH, one per line, as the pane shows them.
in_pane() {
  rm -f "$dir/done"
  tmux -S "$sock" kill-server 2>/dev/null
  env -u TMUX XDG_CACHE_HOME="$dir/cache" PATH="$3" \
    "$(command -v tmux)" -S "$sock" -f "$dir/tmux.conf" new-session -d -x "$1" -y "$2" \
    "'$PROBE' rpc '$dir/script'; echo \$? >'$dir/done'"
  for _ in $(seq 1 400); do
    [ -e "$dir/done" ] && break
    sleep 0.05
  done
  tmux -S "$sock" capture-pane -p -J | grep '"Response"'
}

expect 'launcher: {"$type":"Response","data":[1,{"width":120,"height":40}]}
' 0 in_pane 120 40 /usr/bin:/bin
expect 'launcher: {"$type":"Response","data":[1,{"width":97,"height":31}]}
' 0 in_pane 97 31 /nonexistent
finish
