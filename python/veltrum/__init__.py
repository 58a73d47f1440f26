"""Veltrum from Python: markets, back-tests and sweeps as pandas tables.

    import veltrum
    market = veltrum.Market.open("build/sample/markets/sample.db")
    result = veltrum.backtest("examples/backtest.json", market)
    print(result.summary())

The engine is the command line's own, so every figure equals the one
``veltrum-terminal`` prints or writes for the same settings.
"""

from veltrum._veltrum import __version__
from veltrum.backtests import INDEX_RECORD, BacktestResult, backtest
from veltrum.forecasts import Forecast
from veltrum.errors import MarketError, RunError, SettingsError
from veltrum.fixincome import LadderPlan, NeedError, default_products, optimise_ladder
from veltrum.market import Market
from veltrum.sweeps import WalkForwardResult, grid_size, read_results, sweep, walk_forward

__all__ = ["Market", "MarketError", "SettingsError", "RunError", "BacktestResult", "backtest",
           "INDEX_RECORD", "sweep", "grid_size", "read_results", "Forecast",
           "LadderPlan", "NeedError", "default_products", "optimise_ladder"]
