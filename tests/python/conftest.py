"""Shared fixtures of the Python package's tests: the build folder and its
program, and one small sample market written by the command line."""

import json
import os
import pathlib
import subprocess

import pytest

import veltrum

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = SOURCE_DIR / "examples"

# Small enough for a quick run, long enough for monthly switches.
SAMPLE_ARGS = {"stocks": 60, "start": 20190102, "end": 20201231, "seed": 7}


def build_dir():
    return pathlib.Path(os.environ.get("VELTRUM_BUILD_DIR", SOURCE_DIR / "build"))


@pytest.fixture(scope="session")
def terminal():
    """Runs veltrum-terminal headless with its arguments; returns the result."""
    program = build_dir() / "veltrum-terminal"
    module = build_dir() / "plugin" / "veltrum.so"

    def run(home, *args, market=None, check=True):
        command = [str(program), "--home", str(home)]
        if market:
            command += ["--market", str(market)]
        command += ["--plugin", str(module), "--headless", *map(str, args)]
        result = subprocess.run(command, capture_output=True, text=True, timeout=300)
        if check and result.returncode != 0:
            raise AssertionError(f"{command} exited {result.returncode}:\n{result.stderr}")
        return result

    return run


@pytest.fixture(scope="session")
def sample_store(tmp_path_factory, terminal):
    """The small sample market's store file, as the command line writes it."""
    home = tmp_path_factory.mktemp("cli-home")
    store = home / "markets" / "sample.db"
    terminal(home, "generate", "--stocks", SAMPLE_ARGS["stocks"], "--from", SAMPLE_ARGS["start"],
             "--to", SAMPLE_ARGS["end"], "--seed", SAMPLE_ARGS["seed"], "--out", store)
    return store


def example_settings(**changes):
    """The documented example, started inside the small sample market."""
    settings = json.loads((EXAMPLES / "backtest.json").read_text(encoding="utf-8"))
    settings["beginDate"] = 20190301
    settings.update(changes)
    return settings


@pytest.fixture(scope="session")
def sample_market(sample_store):
    return veltrum.Market.open(sample_store)


@pytest.fixture
def cli_backtest(tmp_path, terminal, sample_store):
    """Runs a settings dict through the command line's backtest (its figures
    into run.json beside the settings file); returns the folder its index
    file and reports went to."""

    def run(settings, *args):
        home = tmp_path / "home"
        settings_file = tmp_path / "settings.json"
        settings_file.write_text(json.dumps(settings, ensure_ascii=False), encoding="utf-8")
        terminal(home, "backtest", "--settings", settings_file, "--json", tmp_path / "run.json",
                 *args, market=sample_store)
        return home / "Quantor" / "External"

    return run


def example_grid(**axes):
    """The example with axes over switching, allocation and rebalancing; one
    allocation the rules refuse, so the table has invalid rows as well."""
    grid = example_settings()
    grid["axes"] = axes or {"switchPeriod": ["周", "月"], "fixedEquityPct": [50, 70, 150],
                            "stockDeviationPct": [3, 5]}
    return grid


@pytest.fixture
def cli_sweep(tmp_path, terminal):
    """Runs a grid dict through the command line's sweep on a store; returns
    the folder of its results."""

    def run(grid, store, *args):
        grid_file = tmp_path / "grid.json"
        grid_file.write_text(json.dumps(grid, ensure_ascii=False), encoding="utf-8")
        out = tmp_path / "cli-sweep"
        terminal(tmp_path / "home", "sweep", "--grid", grid_file, "--out", out, *args,
                 market=store)
        return out

    return run
