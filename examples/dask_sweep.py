"""A sweep on a Dask scheduler already running (docs/cluster.md): the grid
file GRID runs on the cluster's workers, each opening the market store STORE
(the same path on every machine); OUT receives results.csv and results.json
as from `veltrum-terminal sweep --out OUT`, and the top ten rows are printed.

    PYTHONPATH=build/python /usr/bin/python3 examples/dask_sweep.py tcp://HOST:PORT GRID STORE OUT
"""
import sys

from dask.distributed import Client

import veltrum

scheduler, grid, store, out = sys.argv[1:5]
with Client(scheduler) as client:
    table = veltrum.sweep(grid, veltrum.Market.open(store), client=client, out=out)
print(table.head(10).to_string(index=False))
