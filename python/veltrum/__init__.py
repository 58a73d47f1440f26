"""Veltrum from Python: markets, back-tests and sweeps as pandas tables.

    import veltrum
    market = veltrum.Market.open("build/sample/markets/sample.db")
    result = veltrum.backtest("examples/backtest.json", market)
    print(result.metrics["sharpe"])

The engine is the command line's own, so every figure equals the one
``veltrum-terminal`` prints or writes for the same settings.
"""

from veltrum._veltrum import MarketError
from veltrum.market import Market

__all__ = ["Market", "MarketError"]
