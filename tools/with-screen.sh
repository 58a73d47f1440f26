#!/usr/bin/env bash
# Runs a command on a virtual X screen with a window manager, as a user's
# desktop would have them: Xvfb at the given size and openbox on it.
#
#   tools/with-screen.sh WIDTHxHEIGHT COMMAND [ARG...]
#
# The display is one Xvfb picks itself (no clash with other runs); both
# programs end when the command does, and the command's exit code is the
# script's. QT_QPA_PLATFORM is set to xcb for the command.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: with-screen.sh WIDTHxHEIGHT COMMAND [ARG...]" >&2
  exit 2
fi
size=$1
shift
for tool in Xvfb openbox; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "with-screen.sh: $tool is missing (tools/setup.sh installs it)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
cleanup() {
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb writes the display number it chose to the descriptor once it serves.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do
  if [ -s "$work/display" ]; then break; fi
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "with-screen.sh: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "with-screen.sh: Xvfb gave no display" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"

# openbox's own settings, not the user's, with a strip kept free at the
# bottom as a desktop's panel would (SCREEN_PANEL pixels, 32 unless set): a
# window has to fit the area left, not the whole screen. openbox is ready
# once it has set the work area on the root window.
mkdir -p "$work/openbox"
sed "/<margins>/,/<\/margins>/ s|<bottom>0</bottom>|<bottom>${SCREEN_PANEL:-32}</bottom>|" \
  /etc/xdg/openbox/rc.xml >"$work/openbox/rc.xml"
HOME="$work" XDG_CONFIG_HOME="$work" openbox --sm-disable >"$work/wm.log" 2>&1 &
wm_pid=$!
for _ in $(seq 1 100); do
  if xprop -root _NET_WORKAREA 2>/dev/null | grep -q '= '; then break; fi
  if ! kill -0 "$wm_pid" 2>/dev/null; then
    echo "with-screen.sh: openbox did not start:" >&2
    cat "$work/wm.log" >&2
    exit 1
  fi
  sleep 0.1
done

export QT_QPA_PLATFORM=xcb
set +e
"$@"
status=$?
set -e
exit $status
