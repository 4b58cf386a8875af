# shellcheck shell=bash
# The tests' time scale, ZUNO_TEST_TIME_SCALE (docs/ENVIRONMENT.md): one factor, read by the test
# kit's waits (testing/Wait.h), by these scripts' waits and by ctest for the tests' limits, that
# stretches every bound a test or a demonstration waits for on a slow or busy machine. Sourcing
# this file fails, naming the value, when it is set to anything but a number of at least 1 in
# the form the kit accepts (digits, or digits, a point and digits), so that one value means the
# same everywhere.
#
# scaled_seconds SECONDS: SECONDS stretched by the scale, rounded up to whole seconds.

if ! [[ "${ZUNO_TEST_TIME_SCALE:-1}" =~ ^[0-9]+(\.[0-9]+)?$ ]] ||
  awk -v scale="${ZUNO_TEST_TIME_SCALE:-1}" 'BEGIN { exit !(scale < 1) }'; then
  echo "${0##*/}: ZUNO_TEST_TIME_SCALE must be a number of at least 1 (\"2\", \"1.5\"), not \"$ZUNO_TEST_TIME_SCALE\"" >&2
  return 1
fi

scaled_seconds() {
  awk -v seconds="$1" -v scale="${ZUNO_TEST_TIME_SCALE:-1}" \
    'BEGIN { t = seconds * scale; whole = int(t); print (whole < t ? whole + 1 : whole) }'
}
