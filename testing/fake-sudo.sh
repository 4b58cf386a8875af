#!/bin/sh
# The test server's sudo: asks for the password as sudo does with -S and runs the command as
# the calling user. It lives in <server folder>/bin; beside that bin folder it reads
#   sudo-password    the password it accepts,
#   nopasswd         (when present) run without asking,
#   split-prompt     (when present) print the prompt in two pieces, a pause between them,
#   prompt-on-stdout (when present) print the prompt on standard output,
#   ask-twice        (when present) ask a second time after a right password,
# and it appends every prompt it was given to sudo-prompts.log and every line it read to
# sudo-stdin.log. A password that does not come within read-timeout seconds, stretched by the
# tests' time scale that the server leaves in time-scale (testing/Wait.h), ends it like a wrong
# one. The default is the test kit's default wait (30 s), for runs that are answered: an answer
# ends the wait at once, and its way through sshd and back is a round trip of the session as
# slow as the steps the client bounds by 10 s. A test that expects no answer sets a short one.
here=$(cd "$(dirname "$0")/.." && pwd)
prompt='Password:'
from_stdin=no
while [ $# -gt 0 ]; do
  case $1 in
    -p) prompt=$2; shift 2 ;;
    -S) from_stdin=yes; shift ;;
    --) shift; break ;;
    -*) echo "sudo: unknown option $1" >&2; exit 1 ;;
    *) break ;;
  esac
done
printf '%s\n' "$prompt" >>"$here/sudo-prompts.log"

[ -e "$here/nopasswd" ] && exec "$@"
if [ $from_stdin = no ]; then
  echo "sudo: a terminal is required to read the password" >&2
  exit 1
fi

show_prompt() {
  if [ -e "$here/split-prompt" ]; then
    first=$(printf '%s' "$prompt" | cut -c1-6)
    rest=$(printf '%s' "$prompt" | cut -c7-)
    printf '%s' "$first" >&2
    sleep 0.3
    printf '%s' "$rest" >&2
  elif [ -e "$here/prompt-on-stdout" ]; then
    printf '%s' "$prompt"
  else
    printf '%s' "$prompt" >&2
  fi
}

# One line of the password, read a byte at a time so the command keeps the rest of the input.
ask() {
  show_prompt
  wait=30
  [ -e "$here/read-timeout" ] && wait=$(cat "$here/read-timeout")
  [ -e "$here/time-scale" ] && wait=$(awk -v wait="$wait" -v scale="$(cat "$here/time-scale")" 'BEGIN { print wait * scale }')
  if ! line=$(timeout "$wait" sh -c 'IFS= read -r line && printf %s "$line"'); then
    echo >&2
    echo "sudo: no password was provided" >&2
    exit 1
  fi
  printf '%s\n' "$line" >>"$here/sudo-stdin.log"
  echo >&2
  if [ "$line" != "$(cat "$here/sudo-password")" ]; then
    echo "Sorry, try again." >&2
    exit 1
  fi
}

ask
[ -e "$here/ask-twice" ] && ask
exec "$@"
