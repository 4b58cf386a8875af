# Private D-Bus daemons for the demonstrations, sourced by them. The caller keeps the process
# ids to end in the array `pids`.
#
# Every bound here and in scripts/lib/session.sh is stretched by the tests' time scale
# (scripts/lib/time-scale.sh, sourced here: scaled_seconds).
#
# wait_for FILE WORD [SECONDS [PID]]: waits until FILE has a line starting with WORD, at most
#   SECONDS (20 by default) and, with PID, only while that process runs; else prints the file
#   and fails.
# start_private_bus FOLDER NAME [TYPE]: starts a bus daemon of TYPE (session by default)
#   listening on FOLDER/NAME, open to this user, and sets private_bus_address to its address.

# shellcheck source=scripts/lib/time-scale.sh
. "$(dirname "${BASH_SOURCE[0]}")/time-scale.sh" || return 1

wait_for() {
  local file="$1" word="$2" deadline=$((SECONDS + $(scaled_seconds "${3:-20}"))) pid="${4:-}"
  until grep -q "^$word" "$file" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ] || { [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; }; then
      echo "${0##*/}: no \"$word\" in $file:" >&2
      cat "$file" >&2 2>/dev/null || true
      return 1
    fi
    sleep 0.1
  done
}

start_private_bus() {
  local folder="$1" name="$2" type="${3:-session}"
  cat > "$folder/$name.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$type</type>
  <listen>unix:path=$folder/$name</listen>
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
  dbus-daemon --config-file="$folder/$name.conf" --nofork --nopidfile --print-address=1 \
    > "$folder/$name.address" 2> >(grep -v 'Failed to set fd limit' >&2) &
  pids+=($!)
  wait_for "$folder/$name.address" unix: || return 1
  private_bus_address="unix:path=$folder/$name"
}
