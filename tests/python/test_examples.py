"""The notebook example runs as the README says, on a fresh sample market."""

import os
import subprocess
import sys

from conftest import EXAMPLES


def test_the_notebook_example_runs(tmp_path):
    store = tmp_path / "markets" / "sample.db"
    done = subprocess.run([sys.executable, str(EXAMPLES / "notebook.py"), str(store)],
                          capture_output=True, text=True, timeout=300, cwd=tmp_path,
                          env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    assert store.exists()
    out = done.stdout
    assert "days simulated:        2470 (2016-01-04 .. 2025-12-30)" in out
    assert "run_id" in out and out.count(" ok") >= 6


def test_the_own_data_example_goes_from_frames_to_a_chart_and_a_walk_forward(tmp_path):
    out = tmp_path / "out"
    done = subprocess.run([sys.executable, str(EXAMPLES / "own_data.py"), str(out)],
                          capture_output=True, text=True, timeout=300, cwd=tmp_path,
                          env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    assert (out / "own.db").exists()
    assert (out / "growth.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert "<html" in (out / "report.html").read_text(encoding="utf-8")[:200]
    import pandas as pd
    panel = pd.read_pickle(out / "returns.pkl")
    assert isinstance(panel.index, pd.DatetimeIndex) and panel.shape[1] == 3
    assert "内地股市\\沪深A股     80" in done.stdout
    assert "walk-forward sharpe" in done.stdout
