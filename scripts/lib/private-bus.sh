# shellcheck shell=bash
# A private dbus-daemon for the demonstrations. Source this file, then:
#   start_private_bus FOLDER   starts a bus listening on FOLDER/bus, waits (at most 20 seconds)
#                              until it serves, and sets PRIVATE_BUS_ADDRESS and PRIVATE_BUS_PID
#   stop_private_bus           ends it
# Every connection of the caller's user may own any name and receive every message.

start_private_bus() {
  local folder="$1"
  cat > "$folder/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$folder/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <allow user="*"/>
  </policy>
</busconfig>
CONF
  # As root without the right to raise resource limits dbus-daemon says it could not raise its
  # descriptor limit, which a demonstration's bus does not need.
  dbus-daemon --config-file="$folder/bus.conf" --nofork --nopidfile --print-address=1 \
    > "$folder/bus.address" 2> >(grep -v 'Failed to set fd limit' >&2) &
  PRIVATE_BUS_PID=$!
  local _
  for _ in $(seq 200); do
    if grep -q '^unix:' "$folder/bus.address" 2>/dev/null; then
      PRIVATE_BUS_ADDRESS="unix:path=$folder/bus"
      return 0
    fi
    kill -0 "$PRIVATE_BUS_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "the private bus did not start" >&2
  return 1
}

stop_private_bus() {
  if [ -n "${PRIVATE_BUS_PID:-}" ]; then
    kill "$PRIVATE_BUS_PID" 2>/dev/null || true
    wait "$PRIVATE_BUS_PID" 2>/dev/null || true
    PRIVATE_BUS_PID=
  fi
}
