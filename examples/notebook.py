"""What a notebook user writes with veltrum: open the sample market, run the
documented example, look at its figures, then sweep a small grid on a Dask
LocalCluster and look at the best rows. Run it from the repository with
Debian's interpreter (README, "Python"):

    tools/build-python.sh
    PYTHONPATH=build/python /usr/bin/python3 examples/notebook.py [STORE]
"""

import json
import pathlib
import sys

from dask.distributed import Client

import veltrum
from veltrum.cluster import local_cluster

ROOT = pathlib.Path(__file__).resolve().parents[1]
# The sample market tools/run-backtest.sh makes (or another store given on
# the command line); made here when missing.
STORE = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build/sample/markets/sample.db"
EXAMPLE = ROOT / "examples" / "backtest.json"


def main():
    if STORE.exists():
        market = veltrum.Market.open(STORE)
    else:
        print(f"generating the sample market in {STORE}")
        market = veltrum.Market.generate(STORE)
    goods = market.goods()
    print(f"{len(goods)} goods, bars from {goods['first_date'].min():%Y-%m-%d} "
          f"to {goods['last_date'].max():%Y-%m-%d}")

    result = veltrum.backtest(EXAMPLE, market)
    print(result.summary())
    for name in ("totalReturn", "annualReturn", "annualVolatility", "sharpe", "sortino",
                 "calmar", "excessReturn", "beta", "winRate", "turnoverPerYear"):
        print(f"{name:18} {result.metrics[name]:10.4f}")
    print(f"{'maxDrawdown':18} {result.metrics['maxDrawdown']['depth']:10.4f}")
    print(result.index.tail())

    # The example, weekly and monthly, at three equity shares.
    grid = json.loads(EXAMPLE.read_text(encoding="utf-8"))
    grid["axes"] = {"switchPeriod": ["周", "月"], "fixedEquityPct": [50, 60, 70]}
    # Two worker processes on this machine, reachable from it only.
    with local_cluster(workers=2) as cluster, Client(cluster) as client:
        table = veltrum.sweep(grid, market, client=client)
    print(table.head(10).to_string(index=False))


# Dask starts its worker processes by importing this file again.
if __name__ == "__main__":
    main()
