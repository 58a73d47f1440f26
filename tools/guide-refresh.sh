#!/usr/bin/env bash
# Refreshes the user's guide (docs/guide/) from the current code: every
# picture in docs/guide/images/ and every worked example block in the pages.
#
#   tools/guide-refresh.sh        (BUILD_DIR overrides the build folder, default build/)
#
# The pictures are made offscreen: the terminal's window and the module's
# default dialog by the `window` command, the filled-in dialog, the
# technical-selection layout, the more technical conditions, the liquidity
# page, the optimal ladder, the result view, the forecast page with the
# result view's forecast tab and the statement replay page with the result
# view's replay tab by test_guide_screens, the HTML report's parts by
# headless chromium (tools/guide_report_shots.py).
# Everything runs in a temporary folder with the relative home "sample", so
# no picture shows a path of this machine. The examples are rewritten by
# tools/guide_examples.py from fresh runs of the sample market; the test
# guide_check fails until this has been run after a change that moves them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=${BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
jobs=$(nproc)
if [ "$jobs" -gt 4 ]; then jobs=4; fi
cmake --build "$build" -j "$jobs" --target veltrum-terminal veltrum_module test_guide_screens _veltrum
build=$(cd "$build" && pwd)
terminal=$build/veltrum-terminal
module=$build/plugin/veltrum.so
images=$root/docs/guide/images
mkdir -p "$images"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A virtual screen larger than the main dialog: on a smaller one the dialog
# fits the screen and scrolls, and the picture would show only a part of it.
cat >"$work/screens.json" <<'EOF'
{"screens": [{"name": "guide", "x": 0, "y": 0, "width": 1920, "height": 1200,
              "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}
EOF
cat >"$work/laptop.json" <<'EOF'
{"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768,
              "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}
EOF
export QT_QPA_PLATFORM="offscreen:configfile=$work/screens.json"
# One fixed "today" (2026-01-05, after the sample market's last day, as a
# user's today is): the pictures show the same dates whatever day they are
# made on. The command line's texts in English, as the pages quote them.
export SOURCE_DATE_EPOCH=1767571200
export LC_ALL=C.UTF-8
unset LANGUAGE

(
  cd "$work"
  "$terminal" --home sample generate --out sample/markets/sample.db >/dev/null
  run=("$terminal" --home sample --market sample/markets/sample.db --plugin "$module")

  # A first start: the Shanghai index, and the main dialog with its defaults.
  "${run[@]}" window SHHQ000001 --run 新Veltrum系统 --screenshot start.png 2>/dev/null
  cp start.png "$images/terminal-start.png"
  cp start-2.png "$images/dialog-default.png"

  # The HTML report of the guide's example, part by part.
  "${run[@]}" --headless backtest --settings "$root/docs/guide/examples/value.json" \
    --html report.html >/dev/null 2>&1
  python3 "$root/tools/guide_report_shots.py" report.html "$images"

  # After the documented example: the custom index against the Shanghai index.
  "${run[@]}" --headless backtest --settings "$root/examples/backtest.json" >/dev/null 2>&1
  "${run[@]}" window 900001 --overlay SHHQ000001 --screenshot index.png 2>/dev/null
  cp index.png "$images/index-chart.png"

  # The developer docs' pictures (docs/terminal-window.md), on a laptop's
  # 1366x768 screen: the window maximised, the dialog fitted and scrolling.
  shots=$root/docs/screenshots
  QT_QPA_PLATFORM="offscreen:configfile=$work/laptop.json" "${run[@]}" window 900001 \
    --overlay SHHQ000001 --run 新Veltrum系统 --screenshot window.png 2>/dev/null
  cp window.png "$shots/terminal-window.png"
  cp window-2.png "$shots/module-dialog.png"
  QT_QPA_PLATFORM="offscreen:configfile=$work/laptop.json" "${run[@]}" window 900001 \
    --results --screenshot results.png 2>/dev/null
  cp results.png "$shots/result-view.png"
  "${run[@]}" --headless chart 600000 --png "$shots/chart-600000.png" >/dev/null
)

# The dialogs driven as a user would.
VELTRUM_GUIDE_IMAGES=$images "$build/tests/guide/test_guide_screens" >/dev/null

python3 tools/guide_examples.py --terminal "$terminal" --module "$module" \
  --python /usr/bin/python3 --python-path "$build/python" --write
echo "guide-refresh: pictures in docs/guide/images, examples rewritten"
