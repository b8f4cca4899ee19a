#!/usr/bin/env bash
# The window's command line, run as a shell user runs it: answers and refusals with their exit
# status. Usage: window_command_line.sh LOBEVIEW
set -uo pipefail
program=$1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Help and version need no display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$program" --help 2>&1) || fail "--help exits $?"
grep -q -- '-q, --mass-ratio <Q>' <<<"$out" || fail "--help does not describe --q: $out"
grep -q -- '--version' <<<"$out" || fail "--help does not list --version"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$program" --version 2>&1) || fail "--version exits $?"
grep -qx 'lobeview [0-9.]*' <<<"$out" || fail "--version prints: $out"

# A mass ratio the window would refuse is refused here, naming the option and its range.
for q in abc 0,3 0 -0.3 9e-12 '' 1e999; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --q "$q" 2>&1)
  status=$?
  [ "$status" -eq 1 ] || fail "--q '$q' exits $status"
  grep -qF -- "--q must be a number from 1E-11 to 0.999" <<<"$out" || fail "--q '$q' says: $out"
  grep -qF -- "got '$q'" <<<"$out" || fail "--q '$q' does not name the value: $out"
done
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --q 2>&1) && fail "--q without a value exits 0"
grep -q -- "q" <<<"$out" || fail "--q without a value says: $out"
out=$(QT_QPA_PLATFORM=offscreen "$program" stray 2>&1) && fail "a stray argument exits 0"
grep -q "unexpected argument 'stray'" <<<"$out" || fail "a stray argument says: $out"

[ "$failures" -eq 0 ] && echo "all command-line checks passed"
exit "$failures"
