#!/bin/sh
# The outside checks of pava: starts a private X server, a window manager, a
# session bus and the accessibility bus, then drives pava through its
# accessibility tree, the keyboard and the clipboard, and compares the screen
# with pavacli's reduction. One line per check; the exit status is non-zero
# when any check fails.
#
#   tests/outside/run.sh [build-dir [--no-gui-tests]]     (default: build)
#
# Needs: xvfb openbox dbus at-spi2-core python3-pyatspi xdotool xclip imagemagick
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
for tool in Xvfb openbox dbus-run-session xdotool xclip import convert /usr/bin/python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "missing tool: $tool" >&2; exit 2; }
done
shift $(( $# > 0 ? 1 : 0 ))
exec dbus-run-session -- /usr/bin/python3 "$here/check_pava.py" --build "$build" "$@"
