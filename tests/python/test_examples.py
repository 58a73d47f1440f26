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
