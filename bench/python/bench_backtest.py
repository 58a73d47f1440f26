"""Back-test benchmark from Python: what one ``veltrum.backtest()`` costs
against one run of a sweep with the same settings (goal: the
``reports=False`` fast path at most 1.1 times the sweep's run), and how a
thread pool of ``backtest()`` calls scales against the sweep's own workers
on the same number of threads (the engine runs with the interpreter lock
released, so both should scale alike).

    PYTHONPATH=build-bench/python /usr/bin/python3 bench/python/bench_backtest.py \
        [--stocks 1000] [--runs 8] [--rounds 5] [--threads 8]
"""

import argparse
import concurrent.futures
import json
import os
import pathlib
import statistics
import time

import veltrum

ROOT = pathlib.Path(__file__).resolve().parents[2]
GOAL_RATIO = 1.1


def settings_variants(count):
    """The documented example with count single-stock thresholds that cost
    the same: distinct runs for the sweep's journal, alike for the clock."""
    base = json.loads((ROOT / "examples" / "backtest.json").read_text(encoding="utf-8"))
    base["beginDate"] = 20160104
    values = [3 + i / 1000 for i in range(count)]
    return base, values


def timed(action):
    started = time.perf_counter()
    action()
    return time.perf_counter() - started


def sweep_seconds_per_run(market, base, values, jobs):
    grid = dict(base, axes={"stockDeviationPct": values})
    return timed(lambda: veltrum.sweep(grid, market, jobs=jobs)) / len(values)


def backtest_seconds(market, base, values, reports):
    times = []
    for value in values:
        settings = dict(base, stockDeviationPct=value)
        times.append(timed(lambda: veltrum.backtest(settings, market, reports=reports)))
    return statistics.median(times)


def pool_seconds_per_run(market, base, values, threads):
    def run(value):
        veltrum.backtest(dict(base, stockDeviationPct=value), market, reports=False)

    with concurrent.futures.ThreadPoolExecutor(threads) as pool:
        return timed(lambda: list(pool.map(run, values))) / len(values)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--stocks", type=int, default=1000)
    parser.add_argument("--runs", type=int, default=8)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--threads", type=int, default=min(8, os.cpu_count() or 1))
    args = parser.parse_args()

    market = veltrum.Market.generate(stocks=args.stocks, start=20150105, end=20241231)
    base, values = settings_variants(args.runs)
    pool_values = settings_variants(args.runs * args.threads)[1]
    # Warm the runners and the day-series caches once.
    veltrum.backtest(dict(base, stockDeviationPct=2.5), market, reports=False)
    veltrum.sweep(dict(base, axes={"stockDeviationPct": [2.4]}), market, jobs=args.threads)

    # Interleaved rounds, medians: a shared machine's load then weighs on
    # both sides alike.
    rounds = [(sweep_seconds_per_run(market, base, values, jobs=1),
               backtest_seconds(market, base, values, reports=False),
               backtest_seconds(market, base, values, reports=True))
              for _ in range(args.rounds)]
    sweep_run, fast, full = (statistics.median(r[i] for r in rounds) for i in range(3))
    print(f"market: {args.stocks} stocks, 2015-2024, monthly example; {args.runs} runs each, "
          f"medians of {args.rounds} rounds")
    print(f"{'one run in a sweep (jobs=1)':36} {sweep_run * 1000:9.1f} ms")
    print(f"{'backtest(reports=False)':36} {fast * 1000:9.1f} ms   "
          f"{fast / sweep_run:5.2f}x the sweep's run (goal <= {GOAL_RATIO})")
    print(f"{'backtest() with both reports':36} {full * 1000:9.1f} ms   "
          f"{full / sweep_run:5.2f}x the sweep's run")

    one = pool_seconds_per_run(market, base, pool_values, 1)
    many = pool_seconds_per_run(market, base, pool_values, args.threads)
    sweep_one = sweep_seconds_per_run(market, base, pool_values, jobs=1)
    sweep_many = sweep_seconds_per_run(market, base, pool_values, jobs=args.threads)
    print(f"thread pool of backtest(reports=False), {len(pool_values)} runs: "
          f"{one / many:4.2f}x on {args.threads} threads against 1")
    print(f"the sweep's workers, the same runs:        "
          f"{sweep_one / sweep_many:4.2f}x on {args.threads} threads against 1")
    return 0 if fast / sweep_run <= GOAL_RATIO else 1


if __name__ == "__main__":
    raise SystemExit(main())
