"""The package under the process locale a Python session may set (say
locale.setlocale(locale.LC_ALL, "") on a German desktop): a back-test and a
sweep give what they give under "C", numbers with a decimal point. A locale
the machine lacks skips, except where CI=true: tools/setup.sh generates it."""

import locale
import os

import pytest

import veltrum
from conftest import example_settings

# Fractions wherever the settings file has a number.
SETTINGS = example_settings(totalCapitalWan=87.5, fixedEquityPct=62.5, equityFeePct=0.15,
                            fixedIncomeRatePct=2.75, periodicMinDeviationPct=4.5,
                            totalDeviationPct=7.5, stockDeviationPct=2.5)
SETTINGS["valueIndicators"][0].update(lowBound=0.5, highBound=60.25)


@pytest.fixture(params=["de_DE.UTF-8", "zh_CN.UTF-8"])
def process_locale(request):
    """Runs the test under the locale (every category) and puts the previous one back."""
    previous = locale.setlocale(locale.LC_ALL)
    try:
        locale.setlocale(locale.LC_ALL, request.param)
    except locale.Error:
        if os.environ.get("CI") in ("true", "1"):
            pytest.fail(f"the {request.param} locale is missing (tools/setup.sh generates it)")
        pytest.skip(f"no {request.param} locale (tools/setup.sh generates it)")
    yield request.param
    locale.setlocale(locale.LC_ALL, previous)


def run_outputs(market, tmp_path, name):
    result = veltrum.backtest(SETTINGS, market)
    grid = dict(SETTINGS, axes={"fixedEquityPct": [37.5, 62.5], "stockDeviationPct": [1.5, 2.5]})
    table = veltrum.sweep(grid, market, jobs=1, out=tmp_path / name)
    return {
        "index": result.index_records().tobytes(),
        "funds": result.funds.to_csv(),
        "holdings": result.holdings.to_csv(),
        "summary": result.summary(),
        "metrics": result.metrics,
        "sweep": table.to_csv(),
        "results.csv": (tmp_path / name / "results.csv").read_bytes(),
        "results.json": (tmp_path / name / "results.json").read_bytes(),
    }


def test_outputs_are_those_of_the_c_locale(sample_market, tmp_path, process_locale):
    assert locale.localeconv()["decimal_point"] == ("," if process_locale.startswith("de") else ".")
    under = run_outputs(sample_market, tmp_path, "under")
    locale.setlocale(locale.LC_ALL, "C")
    plain = run_outputs(sample_market, tmp_path, "plain")
    for name, value in plain.items():
        assert under[name] == value, name
