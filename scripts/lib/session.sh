# shellcheck shell=bash
# A user's session for the demonstrations, piece by piece; sourced after
# scripts/lib/private-bus.sh. The caller keeps the process ids to end in the array `pids`.
#
# wait_until SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds, at most
#   SECONDS stretched by the time scale (scaled_seconds); fails after.
# end_processes: sends the terminate signal to every process of `pids`, kills those still
#   running 10 seconds (stretched by the time scale) later (a program that asks before it quits)
#   and collects them all.
# make_session_home FOLDER: a root and a home below FOLDER for the session's programs: exports
#   ZUNO_ROOT, HOME, the XDG folders and XDG_RUNTIME_DIR, and gives the root a machine id of its
#   own (the hardware id that the server is told derives from it).
# write_client_preferences URL: the client preferences below ZUNO_ROOT, naming URL as the server.
# wait_for_name BUS NAME [SECONDS]: until NAME has an owner on BUS (--system or --session).
# start_login_manager FOLDER SESSION: python3-dbusmock's login manager on the system bus, with
#   seat0 and the active session SESSION of the current user; its log FOLDER/login1.log.
# start_catalog_server PROGRAM LOG [ARGS...]: the catalog server's stand-in, printing to LOG;
#   sets catalog_url to its catalog's address.
# start_ovane PROGRAM LOG [NAME=VALUE...]: Ovane on the current X display, with the variables
#   given, printing to LOG; sets ovane_pid.
# ovane_hook METHOD: calls METHOD of Ovane's test hooks (an Ovane started with ZUNO_TEST_HOOKS=1)
#   on the session bus and prints the answer, as gdbus prints it.
# row_shows NAME OUTCOME: whether Ovane's queue has a row NAME whose status ends with OUTCOME
#   (both basic regular expressions).
# click_the_page SERVER-LOG PID: a user's click in the middle of Ovane's window (PID) once it
#   shows, again until the server is asked for the item's name and icon, for at most 30 seconds
#   stretched by the time scale (the catalog page of `--follow-link` lies under its link, and the
#   same link twice queues one item).
# daemon_records LOG: the daemon simulator's lines, one line per post (a post's output data go
#   on over several lines).
# show_daemon_posts LOG: each post of the daemon's log by its event, request and response type.

wait_until() {
  local deadline=$((SECONDS + $(scaled_seconds "$1")))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

end_processes() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    wait_until 10 has_ended "$pid" || kill -KILL "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}

# has_ended PID: the shell collects its ended children at once, so an id that answers runs.
has_ended() { ! kill -0 "$1" 2>/dev/null; }

make_session_home() {
  local folder="$1"
  export ZUNO_ROOT="$folder/root" HOME="$folder/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  export XDG_STATE_HOME="$HOME/.local/state" XDG_RUNTIME_DIR="$folder/runtime"
  mkdir -p "$ZUNO_ROOT/etc/zuno" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  tr -d - < /proc/sys/kernel/random/uuid > "$ZUNO_ROOT/etc/machine-id"
}

write_client_preferences() {
  cat > "$ZUNO_ROOT/etc/zuno/com.zunosoftware.zuno.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>vrq_url</key>
  <string>$1</string>
</dict>
</plist>
PLIST
}

_name_has_owner() {
  dbus-send "$1" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$2" 2>/dev/null | grep -q 'boolean true'
}

wait_for_name() {
  wait_until "${3:-20}" _name_has_owner "$1" "$2"
}

start_login_manager() {
  local folder="$1" session="$2"
  /usr/bin/python3 -m dbusmock --system --template logind > "$folder/login1.log" 2>&1 &
  pids+=($!)
  wait_for_name --system org.freedesktop.login1 || return 1
  _login1 "$folder/login1.log" AddSeat string:seat0 &&
    _login1 "$folder/login1.log" AddSession "string:$session" string:seat0 "uint32:$(id -u)" "string:$(id -un)" \
      boolean:true
}

_login1() {
  local log="$1" method="$2"
  shift 2
  dbus-send --system --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 \
    "org.freedesktop.DBus.Mock.$method" "$@" > /dev/null 2>> "$log"
}

start_catalog_server() {
  local program="$1" log="$2"
  shift 2
  "$program" "$@" > "$log" &
  pids+=($!)
  wait_for "$log" http= 20 "${pids[-1]}" || return 1
  catalog_url="http://127.0.0.1:$(sed -n '1s/^http=\([0-9]*\) .*/\1/p' "$log")"
}

start_ovane() {
  local program="$1" log="$2"
  shift 2
  # The browser engine has no GPU here; its sandbox cannot run as root.
  (
    export QT_QPA_PLATFORM=xcb QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --disable-gpu-compositing"
    if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
    exec env "$@" "$program"
  ) > "$log" 2>&1 &
  ovane_pid=$!
  pids+=("$ovane_pid")
}

ovane_hook() {
  gdbus call --session --dest com.zunosoftware.ovane --object-path /com/zunosoftware/ovane \
    --method "com.zunosoftware.ovane.TestHooks.$1" 2>&1
}

row_shows() {
  ovane_hook QueueRows | grep -q "('$1', '[^']*$2')"
}

click_the_page() {
  local log="$1" pid="$2" deadline=$((SECONDS + $(scaled_seconds 30))) window geometry WINDOW X Y WIDTH HEIGHT SCREEN
  while [ "$SECONDS" -lt "$deadline" ] && ! has_ended "$pid"; do
    # The window is looked up afresh at every try: while Ovane starts, the window system may
    # replace its window by a new one (when the web view arrives in the shown window).
    window="$(xdotool search --onlyvisible --name '^Ovane$' 2>/dev/null | tail -1)"
    if [ -z "$window" ] || ! geometry="$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"; then
      sleep 0.1
      continue
    fi
    eval "$geometry"
    if ! xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 2)) click 1 2>/dev/null; then
      sleep 0.1
      continue
    fi
    wait_for "$log" "http GET /ovane2/ovresource/policy/id/12" 3 "$pid" 2>/dev/null && return 0
  done
  return 1
}

daemon_records() {
  awk '/^(received|daemon posts|READY) / { if (record != "") print record; record = $0; next }
       { record = record " " $0 }
       END { if (record != "") print record }' "$1"
}

show_daemon_posts() {
  daemon_records "$1" | awk '/^(received|daemon posts) / {
      event = $0; sub(/ [{].*/, "", event)
      if (match($0, /RequestType = [A-Za-z]+/)) event = event " " substr($0, RSTART + 14, RLENGTH - 14)
      if (match($0, /ResponseType = [A-Za-z]+/)) event = event " " substr($0, RSTART + 15, RLENGTH - 15)
      print "  " event
    }'
}
