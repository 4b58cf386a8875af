# shellcheck shell=bash
# The client tool /usr/local/zuno/bin/zuno as a small stand-in below a root folder, for the
# demonstrations. Source this file, then:
#   write_fake_client_tool ROOT [PAUSE]
# writes ROOT/usr/local/zuno/bin/zuno. Its "policy" prints a policy run's lines, PAUSE seconds
# apart (default 0.3), naming the policy given with -id, and exits 0; every other verb prints
# nothing and exits 0.

write_fake_client_tool() {
  local root="$1" pause="${2:-0.3}"
  case "$pause" in
  '' | *[!0-9.]*)
    echo "write_fake_client_tool: the pause must be a number of seconds: $pause" >&2
    return 1
    ;;
  esac
  mkdir -p "$root/usr/local/zuno/bin"
  cat > "$root/usr/local/zuno/bin/zuno" <<TOOL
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
step "Executing Policy Demo Policy \$id..." "[STEP 1 of 2]"
step "Checking for policy ID \$id..."
step "[STEP 2 of 2]" "Running script demo.sh..."
step "Script exit code: 0"
printf 'Submitting log to https://127.0.0.1/\n'
TOOL
  chmod 755 "$root/usr/local/zuno/bin/zuno"
}
