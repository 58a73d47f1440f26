"""Shared fixtures of the packaging tests: the build folder, the version,
an install into a temporary prefix, the Debian package the suite built, and
a small sample market made by the installed program."""

import json
import os
import subprocess

import pytest

BUILD = os.environ["VELTRUM_BUILD_DIR"]
VERSION = os.environ["VELTRUM_VERSION"]
CMAKE = os.environ.get("VELTRUM_CMAKE", "cmake")
DEB_DIR = os.environ["VELTRUM_DEB_DIR"]
# Debian's interpreter, which the package is built for.
PYTHON = "/usr/bin/python3"


def run(args, check=True, **kwargs):
    """Runs a command, its output as text; a failure shows both streams."""
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          check=False, **kwargs)
    if check and done.returncode != 0:
        pytest.fail(f"{' '.join(map(str, args))} exited {done.returncode}\n"
                    f"stdout:\n{done.stdout}\nstderr:\n{done.stderr}")
    return done


def clean_env(**extra):
    """The environment without the build's or the caller's Python path, with
    the window offscreen and a neutral locale."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("PYTHONPATH", "XDG_DATA_HOME", "VELTRUM_BUILD_DIR")}
    env.update(QT_QPA_PLATFORM="offscreen", LC_ALL="C.UTF-8")
    env.update(extra)
    return env


@pytest.fixture(scope="session")
def prefix(tmp_path_factory):
    """The build installed into a fresh prefix, as `cmake --install` does."""
    root = tmp_path_factory.mktemp("prefix")
    run([CMAKE, "--install", BUILD, "--prefix", str(root)])
    return root


def deb_path():
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    return os.path.join(DEB_DIR, f"veltrum_{VERSION}_{arch}.deb")


@pytest.fixture(scope="session")
def deb():
    """The package the packaging.deb_build test made."""
    path = deb_path()
    if not os.path.isfile(path):
        pytest.fail(f"no package {path}: the packaging.deb_build test makes it")
    return path


def make_market(terminal, home, env):
    """A small generated market in home, made by the given program."""
    run([terminal, "--home", str(home), "generate", "--stocks", "40", "--from", "20150101",
         "--to", "20171231"], env=env)
    return home / "markets" / "sample.db"


def backtest(terminal, home, settings, env, tmp_path):
    """The example back-test on home's market with its JSON report; the
    report's figures."""
    report = tmp_path / "run.json"
    done = run([terminal, "--home", str(home), "--headless", "backtest", "--settings",
                str(settings), "--json", str(report)], env=env)
    assert "final index value:" in done.stdout
    with open(report, encoding="utf-8") as f:
        return json.load(f)

