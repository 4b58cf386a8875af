# shellcheck shell=bash
# The modes of a folder and of every folder above it, to check that a run left them as it found
# them: a test or a benchmark that opens a folder above its own to other users (root's home
# folder, for a build below it) shows here. What another user must run goes to a folder of its
# own instead (testing/FolderForOtherUsers.h).
#
# folder_modes FOLDER: one line "<mode> <folder>" for FOLDER and each folder above it.
# check_folder_modes BEFORE FOLDER: fails, naming each folder and both modes, when folder_modes
# FOLDER differs from BEFORE (its earlier output).

folder_modes() {
  local folder="$1"
  while :; do
    stat -c '%a %n' "$folder"
    [ "$folder" != / ] || break
    folder="$(dirname "$folder")"
  done
}

check_folder_modes() {
  local before="$1" folder="$2" after changed
  after="$(folder_modes "$folder")"
  [ "$before" != "$after" ] || return 0
  changed="$(diff <(echo "$before") <(echo "$after") | sed -n 's/^[<>] /  /p')"
  echo "folder modes changed by the run (before, then after):" >&2
  echo "$changed" >&2
  return 1
}
