"""Veltrum from Python: markets, back-tests and sweeps as pandas tables.

    import veltrum
    market = veltrum.Market.open("build/sample/markets/sample.db")
    result = veltrum.backtest("examples/backtest.json", market)
    result.returns            # daily returns on a DatetimeIndex
    print(result.summary())

The engine is the command line's own, so every figure equals the one
``veltrum-terminal`` prints or writes for the same settings.
"""

import sys as _sys


def _missing(what, error):
    # The two ways an import fails on a new machine: the extension was not
    # built (or another interpreter is used), or the interpreter has no
    # pandas/numpy. Say which and what to run, instead of a bare error.
    build = ("tools/build-python.sh  (or tools/run-backtest.sh, which builds it too), then\n"
             "  PYTHONPATH=build/python /usr/bin/python3 ...")
    if what == "extension":
        text = (f"veltrum: the extension module veltrum._veltrum cannot be loaded ({error}).\n"
                f"Build the package with\n  {build}\n"
                f"It is built for {'/usr/bin/python3'}; this is {_sys.executable}.")
    else:
        text = (f"veltrum needs numpy and pandas, which this interpreter ({_sys.executable}) "
                f"lacks ({error}).\nUse Debian's /usr/bin/python3 (apt-get install python3-pandas), "
                f"or build the package for yours:\n  {build}")
    return ImportError(text)


try:
    import numpy as _np  # noqa: F401
    import pandas as _pd  # noqa: F401
except ImportError as _error:
    raise _missing("pandas", _error) from None
try:
    from veltrum import _veltrum  # noqa: F401
except ImportError as _error:
    raise _missing("extension", _error) from None

from veltrum._veltrum import __version__  # noqa: E402
from veltrum.backtests import INDEX_RECORD, BacktestResult, backtest  # noqa: E402
from veltrum.forecasts import Forecast  # noqa: E402
from veltrum.errors import MarketError, RunError, SettingsError  # noqa: E402
from veltrum.fixincome import LadderPlan, NeedError, default_products, optimise_ladder  # noqa: E402
from veltrum.market import Market  # noqa: E402
from veltrum.replays import ReplayError, ReplayResult, replay  # noqa: E402
from veltrum.setting_values import settings, validate  # noqa: E402
from veltrum.sweeps import (WalkForwardResult, grid_size, read_results, sweep,  # noqa: E402
                            walk_forward)

__all__ = ["Market", "MarketError", "SettingsError", "RunError", "BacktestResult", "backtest",
           "INDEX_RECORD", "settings", "validate", "sweep", "grid_size", "read_results",
           "Forecast", "LadderPlan", "NeedError", "default_products", "optimise_ladder",
           "walk_forward", "WalkForwardResult", "replay", "ReplayResult", "ReplayError"]
