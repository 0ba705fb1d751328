#!/usr/bin/env bash
# Runs the whole test suite of a build folder inside a private D-Bus session with an unlocked keyring and
# a virtual X display, so the GTK and secure-storage tests work on a machine without a desktop.
set -euo pipefail
build_dir="${1:-build-test}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "$root" && cd "$build_dir" && pwd)"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export NO_AT_BRIDGE=1
export GSETTINGS_BACKEND=memory
export XDG_DATA_HOME="$(mktemp -d)"
export XDG_CONFIG_HOME="$(mktemp -d)"
export XDG_CACHE_HOME="$(mktemp -d)"
# The keyring daemon keeps its control socket in the runtime folder: a folder of the run's own keeps two
# runs on one machine from reaching each other's daemon.
export XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"' EXIT

jobs="${TEST_JOBS:-$(nproc)}"
# TEST_REGEX, when set, runs only the tests whose names it matches.
export TEST_REGEX="${TEST_REGEX:-}"
inner=$(cat <<INNER
set -eo pipefail
# An unlocked login keyring for the secure-storage tests (an empty password creates none).
if command -v gnome-keyring-daemon >/dev/null; then
  eval "\$(printf 'tavrin-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  eval "\$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)" || true
  export GNOME_KEYRING_CONTROL
fi
cd "$build_dir"
# A test that fails runs once more before the run counts it failed: the GUI tests race real threads and a
# real server on a shared machine. Each retried test is listed at the end, so a timing fault stays in view.
log="\$(mktemp)"
status=0
ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 300 --repeat until-pass:2 \
  \${TEST_REGEX:+-R "\$TEST_REGEX"} 2>&1 | tee "\$log" || status=\$?
retried="\$(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*\*\*\*.*/\1/p' "\$log" | sort -u)"
if [ -n "\$retried" ]; then
  echo "Failed once and ran again:"
  printf '  %s\n' \$retried
fi
rm -f "\$log"
exit "\$status"
INNER
)
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" bash -c "$inner"
