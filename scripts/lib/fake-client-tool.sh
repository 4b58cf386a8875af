# shellcheck shell=bash
# The client tool /usr/local/zuno/bin/zuno as a small stand-in below a root folder, for the
# demonstrations. Source this file, then:
#   write_fake_client_tool ROOT [PAUSE [NOTIVO [STATUS]]]
# writes ROOT/usr/local/zuno/bin/zuno. Its "policy" prints a policy run's lines in groups,
# PAUSE seconds apart (default 0.3), so that they arrive in several chunks; then, as the client
# tool announces a finished run, it runs the notification program NOTIVO (when given) with
# "Demo policy finished", whose failure does not fail the run; and it exits with STATUS
# (default 0). Every other verb prints nothing and exits 0.

write_fake_client_tool() {
  local root="$1" pause="${2:-0.3}" notivo="${3:-}" status="${4:-0}"
  case "$pause" in
  '' | *[!0-9.]*)
    echo "write_fake_client_tool: the pause must be a number of seconds: $pause" >&2
    return 1
    ;;
  esac
  case "$status" in
  '' | *[!0-9]*)
    echo "write_fake_client_tool: the exit status must be a number: $status" >&2
    return 1
    ;;
  esac
  mkdir -p "$root/usr/local/zuno/bin"
  {
    cat <<TOOL
#!/bin/sh
verb="\$1"
[ "\$verb" = policy ] || exit 0
id=0
while [ \$# -gt 0 ]; do
  [ "\$1" = -id ] && [ \$# -gt 1 ] && id="\$2"
  shift
done
step() {
  printf '%s\n' "\$@"
  sleep $pause
}
step "Executing Policy Demo policy" "[STEP 1 of 2]"
step "Checking for policy ID \$id..." "Running script demo.sh..."
step "[STEP 2 of 2]"
printf 'Submitting log to https://127.0.0.1/\n'
TOOL
    # The path in single quotes (each of its own as '\''): one word whatever it holds.
    [ -z "$notivo" ] ||
      echo "'${notivo//\'/\'\\\'\'}'"' -message "Demo policy finished" -title ZUNO -entityid "$id" -entitytype policy'
    echo "exit $status"
  } > "$root/usr/local/zuno/bin/zuno"
  chmod 755 "$root/usr/local/zuno/bin/zuno"
}
