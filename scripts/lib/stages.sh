# Stage timing for the CI scripts, sourced by scripts/test.
# `stage NAME` ends the stage before it (printing its wall and CPU time) and starts NAME;
# `stage_end` ends the last one and prints the table of every stage. CPU time is what the
# script's finished children used (user + system), read from the shell's own /proc entry.

_stage_name=""
_stage_wall=0
_stage_cpu=0
_stage_rows=()

_stage_now_ms() { date +%s%3N; }

# cutime + cstime of this shell, in milliseconds (fields 16 and 17 of /proc/PID/stat,
# counted after the command name, which may hold spaces).
_stage_cpu_ms() {
  local stat rest ticks
  stat=$(</proc/$$/stat)
  rest=${stat##*) }
  read -r -a fields <<<"$rest"
  ticks=$(getconf CLK_TCK)
  echo $(( (fields[13] + fields[14]) * 1000 / ticks ))
}

_stage_close() {
  [ -n "$_stage_name" ] || return 0
  local wall=$(( $(_stage_now_ms) - _stage_wall )) cpu=$(( $(_stage_cpu_ms) - _stage_cpu ))
  local row
  row=$(awk -v n="$_stage_name" -v w="$wall" -v c="$cpu" \
    'BEGIN { printf "%-34s wall %7.1f s   cpu %8.1f s", n, w / 1000, c / 1000 }')
  _stage_rows+=("$row")
  echo "-- stage: $row"
  _stage_name=""
}

stage() {
  _stage_close
  _stage_name="$1"
  _stage_wall=$(_stage_now_ms)
  _stage_cpu=$(_stage_cpu_ms)
  echo "== $1"
}

stage_end() {
  _stage_close
  echo "== stage table ($(nproc) cores)"
  local row
  for row in "${_stage_rows[@]}"; do echo "   $row"; done
}

# The N slowest tests of the last ctest run in build folder B, from ctest's own log. (sed, not
# head, takes the first lines: head would end the sort early, and pipefail would end the run.)
slowest_tests() {
  local build="$1" count="${2:-15}" log="$1/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  echo "== the $count slowest tests ($build)"
  awk '/^[0-9]+\/[0-9]+ Test: /{name=$3} /^Test time = /{printf "%8.2f s  %s\n", $4, name}' "$log" \
    | sort -rn | sed -n "1,${count}p"
}
