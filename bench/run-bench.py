#!/usr/bin/env python3
"""Speed figures of a release build, each beside the saved baseline.

End to end (whole processes, the generated full market of 5000 stocks,
2005-2024, in a home folder of the build): opening the market (`info`), the
monthly and the daily benchmark back-test (bench/settings/*.json) and the
monthly one without reports, each the median wall time and peak resident
memory of several runs, with the sha256 of the run's index file and reports;
beside the monthly run without reports, the time to map and touch the bytes
it reads (the dates, closes and reports of the market's column file): its
floor. Engine alone: bench_engine at 500, 1000, 2000 and
5000 stocks, monthly method 1 and daily method 3 on one thread (CPU seconds:
what the run costs however busy the machine is; the best run, which finds its
panels kept, and the first, which makes them), the engine's own memory,
the market panels' build time, and the plain selection loop over the
monthly panel: the engine's floor.

    cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRUM_BUILD_TESTS=OFF
    cmake --build build-bench --target veltrum-terminal veltrum_module bench_engine
    bench/run-bench.py [--build build-bench] [--runs 5] [--cpus 0-3]
    bench/run-bench.py --save-baseline    # measure and keep as bench/baseline.json

The machine may be shared: the load average is printed with the figures,
and --cpus pins every process to the given processors (taskset).
"""

import argparse
import hashlib
import json
import mmap
import os
import re
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BASELINE = ROOT / "bench" / "baseline.json"
SIZES = (500, 1000, 2000, 5000)
OUTPUTS = ("AtvIdx900001.dat", "Pool.csv", "900001资金状况.txt")

# Goals of the figures, in seconds, MB or ratios; None: shown without a goal.
GOALS = {
    "e2e open s": 0.2,
    "e2e open peak MB": 260,
    "e2e monthly s": 0.35,
    "e2e monthly peak MB": 260,
    "e2e monthly-noreports peak MB": 260,
    "e2e monthly-noreports over map-and-touch": 2.5,
    "e2e daily s": 1.0,
    "e2e daily peak MB": 260,
    "engine 5000 monthly 1 thread cpu s": 0.10,
    "engine 5000 monthly over plain loop": 1.3,
    "engine 5000 daily 1 thread cpu s": 0.2,
    "engine 5000 monthly own MB": 50,
    "engine 5000 daily own MB": 50,
}
# The floor a figure is held against: the least the work it times can take.
FLOORS = {
    "e2e monthly-noreports s": "e2e monthly map-and-touch s",
    "engine 5000 monthly 1 thread cpu s": "engine 5000 plain loop monthly s",
}


def pinned(cmd, cpus):
    return (["taskset", "-c", cpus] if cpus else []) + cmd


def run_once(cmd):
    """Wall seconds, peak resident MB, exit code and output of one process."""
    started = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - started
    proc.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_maxrss / 1024.0, proc.returncode, out.decode("utf-8", "replace")


def median_run(cmd, runs):
    """Medians of wall seconds and peak MB over runs, after one warm-up."""
    wall, peak, code, out = run_once(cmd)
    if code != 0:
        sys.exit(f"failed ({code}): {' '.join(cmd)}\n{out}")
    walls, peaks = [], []
    for _ in range(runs):
        wall, peak, code, out = run_once(cmd)
        if code != 0:
            sys.exit(f"failed ({code}): {' '.join(cmd)}\n{out}")
        walls.append(wall)
        peaks.append(peak)
    return statistics.median(walls), statistics.median(peaks), min(walls), max(walls)


def output_sums(home):
    folder = home / "Quantor" / "External"
    return {name: hashlib.sha256((folder / name).read_bytes()).hexdigest()
            for name in OUTPUTS if (folder / name).exists()}


def map_and_touch(market):
    """Seconds to map the market's column file and touch every page of the
    dates, closes, reports and report starts a run reads."""
    path = Path(str(market) + ".columns")
    with open(path, "rb") as f:
        started = time.monotonic()
        m = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        head = m[:168]
        goods, bars, reports, starts = (int.from_bytes(head[i:i + 8], "little")
                                        for i in (16, 24, 32, 40))
        offset = lambda i: int.from_bytes(head[i:i + 8], "little")
        table, dates, close = offset(80), offset(88), offset(96 + 3 * 8)
        report_at, start_at = offset(144), offset(152)
        report_bytes = (start_at - report_at) if start_at > report_at else reports * 8
        touched = 0
        for begin, size in ((table, goods * 40), (dates, bars * 4), (close, bars * 4),
                            (report_at, report_bytes), (start_at, starts * 8)):
            for page in range(begin, begin + size, mmap.PAGESIZE):
                touched += m[page]
        m.close()
        return time.monotonic() - started


def end_to_end(build, cache, runs, cpus, figures, sums):
    terminal = build / "veltrum-terminal"
    plugin = build / "plugin" / "veltrum.so"
    home = cache / "e2e-home"
    market = home / "markets" / "full-5000-2005-2024.db"
    if not market.exists():
        print(f"generating {market} ...", flush=True)
        subprocess.run([str(terminal), "--home", str(home), "generate", "--stocks", "5000",
                        "--from", "20050104", "--to", "20241231", "--out", str(market)],
                       check=True, stdout=subprocess.DEVNULL)
    base = [str(terminal), "--home", str(home), "--market", str(market), "--plugin",
            str(plugin), "--headless"]
    cases = [("open", base + ["info"])]
    for name in ("monthly", "monthly-noreports", "daily"):
        cases.append((name, base + ["backtest", "--settings",
                                    str(ROOT / "bench" / "settings" / f"{name}.json")]))
    for name, cmd in cases:
        wall, peak, low, high = median_run(pinned(cmd, cpus), runs)
        figures[f"e2e {name} s"] = round(wall, 3)
        figures[f"e2e {name} peak MB"] = round(peak)
        print(f"  e2e {name}: median {wall:.3f} s (min {low:.3f}, max {high:.3f}), "
              f"peak {peak:.0f} MB", flush=True)
        if name in ("monthly", "daily"):
            sums[name] = output_sums(home)
    touch = statistics.median(map_and_touch(market) for _ in range(runs))
    figures["e2e monthly map-and-touch s"] = round(touch, 4)
    figures["e2e monthly-noreports over map-and-touch"] = round(figures["e2e monthly-noreports s"] / touch, 2)
    print(f"  map and touch what the monthly run reads: median {touch:.4f} s", flush=True)


ENGINE_LINES = (
    (re.compile(r"^(monthly|daily)[^:]*: \d+ days in [0-9.]+ s \(cpu ([0-9.]+) s.*"
                r"engine memory ([0-9.]+) MB"),
     lambda m, n: {f"engine {n} {m[1]} 1 thread cpu s": m[2], f"engine {n} {m[1]} own MB": m[3]}),
    (re.compile(r"^(monthly|daily)[^:]*:.*the first run, making its panels, cpu ([0-9.]+) s"),
     lambda m, n: {f"engine {n} {m[1]} first run cpu s": m[2]}),
    (re.compile(r"^panel build (monthly|daily):.* in ([0-9.]+) s"),
     lambda m, n: {f"engine {n} panel build {m[1]} s": m[2]}),
    (re.compile(r"^plain selection loop, monthly method 1:.* in ([0-9.]+) s, target lists identical"),
     lambda m, n: {f"engine {n} plain loop monthly s": m[1]}),
    (re.compile(r"^engine monthly over the plain loop: ([0-9.]+)"),
     lambda m, n: {f"engine {n} monthly over plain loop": m[1]}),
)


def engine(build, sizes, runs, cpus, figures):
    bench = build / "bench" / "engine" / "bench_engine"
    for stocks in sizes:
        seen = {}
        for _ in range(runs):
            _, _, code, out = run_once(pinned([str(bench), str(stocks)], cpus))
            if code not in (0, 1):
                sys.exit(f"bench_engine {stocks} failed ({code}):\n{out}")
            for line in out.splitlines():
                for pattern, keys in ENGINE_LINES:
                    m = pattern.match(line)
                    if m:
                        for key, value in keys(m, stocks).items():
                            seen.setdefault(key, []).append(float(value))
        for key, values in sorted(seen.items()):
            figures[key] = round(statistics.median(values), 4)
        print("  " + ", ".join(f"{k[7:]} {figures[k]:g}" for k in sorted(seen)), flush=True)


def table(figures, baseline):
    keys = list(figures)
    width = max(len(k) for k in keys)
    lines = [f"{'figure':<{width}}  {'baseline':>9}  {'now':>9}  {'ratio':>6}  {'floor':>9}  goal"]
    for key in keys:
        now = figures[key]
        before = baseline.get(key)
        ratio = f"{now / before:6.2f}" if before else "     -"
        floor = figures.get(FLOORS.get(key, ""))
        shown_floor = "-" if floor is None else f"{floor:9g}"
        goal = GOALS.get(key)
        verdict = "" if goal is None else f"<= {goal} {'met' if now <= goal else 'MISSED'}"
        shown = "-" if before is None else f"{before:9g}"
        lines.append(f"{key:<{width}}  {shown:>9}  {now:9g}  {ratio}  {shown_floor:>9}  {verdict}")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build-bench"))
    parser.add_argument("--cache", default=str(ROOT / "build-bench" / "bench-cache"),
                        help="where the generated market and the runs' home folder live")
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each figure")
    parser.add_argument("--engine-runs", type=int, default=3)
    parser.add_argument("--cpus", default="", help="taskset processor list, e.g. 0-3")
    parser.add_argument("--sizes", default=",".join(map(str, SIZES)))
    parser.add_argument("--skip-engine", action="store_true")
    parser.add_argument("--skip-e2e", action="store_true")
    parser.add_argument("--save-baseline", action="store_true")
    args = parser.parse_args()
    build = Path(args.build).resolve()

    load = os.getloadavg()
    print(f"build {build}, {os.cpu_count()} processors, pinned to {args.cpus or 'none'}, "
          f"load {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}", flush=True)
    figures, sums = {}, {}
    if not args.skip_e2e:
        end_to_end(build, Path(args.cache).resolve(), args.runs, args.cpus, figures, sums)
    if not args.skip_engine:
        engine(build, [int(s) for s in args.sizes.split(",")], args.engine_runs, args.cpus,
               figures)
    load = os.getloadavg()
    print(f"load afterwards {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}")

    saved = json.loads(BASELINE.read_text()) if BASELINE.exists() else {}
    print(table(figures, saved.get("figures", {})))
    for name, files in sums.items():
        for file, digest in files.items():
            same = saved.get("sums", {}).get(name, {}).get(file)
            note = "" if same is None else (" (as baseline)" if same == digest else " DIFFERENT")
            print(f"sha256 {name} {file} {digest}{note}")
    if args.save_baseline:
        commit = subprocess.run(["git", "-C", str(ROOT), "rev-parse", "--short", "HEAD"],
                                capture_output=True, text=True).stdout.strip()
        # A whole measurement replaces the figures; a partial one adds to them.
        kept = {} if not (args.skip_e2e or args.skip_engine) else saved.get("figures", {})
        saved = {"commit": commit, "load": round(os.getloadavg()[0], 2),
                 "figures": {**kept, **figures},
                 "sums": {**saved.get("sums", {}), **sums}}
        BASELINE.write_text(json.dumps(saved, ensure_ascii=False, indent=1) + "\n")
        print(f"saved as {BASELINE}")


if __name__ == "__main__":
    main()
