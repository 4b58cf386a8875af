# shellcheck shell=bash
# The modes and owners of a folder and of every folder above it, to check that a run left them as
# it found them: a test or a benchmark that opens a folder above its own to other users (root's
# home folder, for a build below it), or hands one to another user, shows here. What another user
# must run goes to a folder of its own instead (testing/FolderForOtherUsers.h).
#
# folder_modes FOLDER: one line "<mode> <owner>:<group> <folder>" for FOLDER and each folder
# above it.
# check_folder_modes BEFORE FOLDER: fails, naming each folder with its mode and owner before and
# after, when folder_modes FOLDER differs from BEFORE (its earlier output).
# run_checking_folders BEFORE FOLDER COMMAND...: runs COMMAND, then checks the folders whether it
# passed or failed (a red suite may be the one that changed them); fails when either failed, with
# COMMAND's status when COMMAND failed.

folder_modes() {
  local folder="$1"
  while :; do
    stat -c '%a %U:%G %n' "$folder"
    [ "$folder" != / ] || break
    folder="$(dirname "$folder")"
  done
}

check_folder_modes() {
  local before="$1" folder="$2" after changed
  after="$(folder_modes "$folder")"
  [ "$before" != "$after" ] || return 0
  changed="$(diff <(echo "$before") <(echo "$after") | sed -n 's/^[<>] /  /p')"
  echo "folder modes or owners changed by the run (before, then after):" >&2
  echo "$changed" >&2
  return 1
}

run_checking_folders() {
  local before="$1" folder="$2" status=0
  shift 2
  "$@" || status=$?
  check_folder_modes "$before" "$folder" || { [ "$status" -ne 0 ] || status=1; }
  return "$status"
}
