#!/usr/bin/env python3
"""Pictures of an HTML run report for the user's guide, made with Debian's
headless chromium.

    guide_report_shots.py REPORT.html OUT_DIR

The page is measured first (a copy of it notes where each of its panels
lies), then shown part by part: each picture is a window of 1366 px width
onto the whole laid-out page, so every chart has been drawn as on a screen.
The parts are named by the panels' headings; a heading the page no longer
has stops the script, so a changed report cannot leave a picture of the
wrong panels behind. Called by tools/guide-refresh.sh.
"""

import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

WIDTH = 1366

# Picture, the heading its first panel starts with, the heading its last
# panel starts with (None: the top of the page / its end).
PARTS = [
    ("report-top.png", None, "净值走势（起点 1000"),
    ("report-risk.png", "净值走势（对数坐标）", "相对基准"),
    ("report-allocation.png", "资产配置", "月度收益（%）"),
    ("report-years.png", "年度收益", "持仓数量"),
]

MEASURE = """
<script>
window.addEventListener("load", () => setTimeout(() => {
  const panels = [...document.querySelectorAll("section.panel")].map(p => {
    const r = p.getBoundingClientRect();
    const h = p.querySelector("h2");
    return {title: h ? h.textContent : "", top: r.top + scrollY, bottom: r.bottom + scrollY};
  });
  document.body.setAttribute("data-guide", JSON.stringify(
    {height: document.documentElement.scrollHeight, panels}));
}, 1000));
</script>
"""


def browser():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("guide_report_shots: chromium is not installed: run tools/setup.sh")


def run(chromium, work, page, flags):
    cmd = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
           "--disable-extensions", "--hide-scrollbars", "--force-device-scale-factor=1",
           f"--user-data-dir={os.path.join(work, 'profile')}", "--virtual-time-budget=10000",
           *flags, "file://" + page]
    out = subprocess.run(cmd, capture_output=True, text=True, encoding="utf-8",
                         errors="replace", timeout=120, check=False)
    if out.returncode != 0:
        sys.exit(f"guide_report_shots: chromium failed on {page}: {out.stderr[-400:]}")
    return out.stdout


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[1])
    report, out_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    chromium = browser()
    work = tempfile.mkdtemp(prefix="veltrum-report-shots-")
    try:
        folder = os.path.dirname(report)
        text = open(report, encoding="utf-8").read()
        measure = os.path.join(folder, ".guide-measure.html")
        with open(measure, "w", encoding="utf-8") as f:
            f.write(text.replace("</body>", MEASURE + "</body>"))
        try:
            dom = run(chromium, work, measure, [f"--window-size={WIDTH},900", "--dump-dom"])
        finally:
            os.remove(measure)
        m = re.search(r'data-guide="([^"]*)"', dom)
        if not m:
            sys.exit("guide_report_shots: the page did not measure itself")
        layout = json.loads(html.unescape(m.group(1)))
        panels = layout["panels"]

        def find(prefix):
            for p in panels:
                if p["title"].startswith(prefix):
                    return p
            sys.exit(f"guide_report_shots: the report has no panel “{prefix}…” any more")

        for name, first, last in PARTS:
            top = 0 if first is None else int(find(first)["top"]) - 12
            bottom = int(find(last)["bottom"]) + 12
            frame = os.path.join(folder, ".guide-part.html")
            with open(frame, "w", encoding="utf-8") as f:
                f.write(f'<!DOCTYPE html><html><body style="margin:0;overflow:hidden">'
                        f'<iframe src="{os.path.basename(report)}" scrolling="no" style="position:'
                        f'absolute;left:0;top:{-top}px;width:{WIDTH}px;height:{layout["height"]}px;'
                        f'border:0"></iframe></body></html>')
            try:
                run(chromium, work, frame, [f"--window-size={WIDTH},{bottom - top}",
                                            f"--screenshot={os.path.join(out_dir, name)}"])
            finally:
                os.remove(frame)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
