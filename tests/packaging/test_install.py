"""An install into a temporary prefix runs without the build folder: the
program finds its installed module, runs the example back-test and the
window, the manual pages and the desktop entry are sound, and Debian's
python3 imports the package from the prefix."""

import gzip
import os
import stat
import subprocess

import pytest

from conftest import BUILD, PYTHON, VERSION, backtest, clean_env, make_market, run

DOCS = "share/doc/veltrum"
# What the install holds, by path under the prefix.
EXPECTED_FILES = [
    "bin/veltrum-terminal",
    "lib/veltrum/veltrum.so",
    "lib/veltrum/veltrum-desktop-start",
    "lib/python3/dist-packages/veltrum/__init__.py",
    "lib/python3/dist-packages/veltrum/backtests.py",
    "share/man/man1/veltrum-terminal.1.gz",
    "share/man/zh_CN/man1/veltrum-terminal.1.gz",
    "share/applications/veltrum-terminal.desktop",
    "share/icons/hicolor/scalable/apps/veltrum-terminal.svg",
    "share/icons/hicolor/48x48/apps/veltrum-terminal.png",
    "share/icons/hicolor/256x256/apps/veltrum-terminal.png",
    f"{DOCS}/README.md",
    f"{DOCS}/guide/README.md",
    f"{DOCS}/run-report.md",
    f"{DOCS}/examples/backtest.json",
    f"{DOCS}/examples/sweep.json",
]
EXECUTABLES = ["bin/veltrum-terminal", "lib/veltrum/veltrum-desktop-start"]


@pytest.mark.parametrize("path", EXPECTED_FILES)
def test_the_install_holds(prefix, path):
    assert (prefix / path).is_file(), path


@pytest.mark.parametrize("path", EXECUTABLES)
def test_programs_are_executable(prefix, path):
    assert os.stat(prefix / path).st_mode & stat.S_IXOTH, path


def test_the_extension_is_in_the_package_folder(prefix):
    folder = prefix / "lib/python3/dist-packages/veltrum"
    assert list(folder.glob("_veltrum.cpython-*.so")), sorted(os.listdir(folder))


def test_version_is_the_projects(prefix):
    done = run([str(prefix / "bin/veltrum-terminal"), "--version"], env=clean_env())
    assert done.stdout == f"veltrum-terminal {VERSION}\n"


def test_the_default_module_is_the_installed_one(prefix):
    done = run([str(prefix / "bin/veltrum-terminal"), "--help"], env=clean_env())
    assert f"(default {prefix / 'lib/veltrum/veltrum.so'})" in done.stdout, done.stdout


def test_no_installed_text_names_the_build_folder(prefix):
    texts = ["share/applications/veltrum-terminal.desktop", "lib/veltrum/veltrum-desktop-start"]
    for path in texts:
        assert BUILD not in (prefix / path).read_text(encoding="utf-8"), path
    for page in ["share/man/man1/veltrum-terminal.1.gz", "share/man/zh_CN/man1/veltrum-terminal.1.gz"]:
        text = gzip.decompress((prefix / page).read_bytes()).decode("utf-8")
        assert BUILD not in text, page
        assert "@VELTRUM_" not in text, page


def test_the_example_backtest_runs_from_the_prefix(prefix, tmp_path):
    env = clean_env(HOME=str(tmp_path))
    terminal = str(prefix / "bin/veltrum-terminal")
    home = tmp_path / "home"
    make_market(terminal, home, env)
    figures = backtest(terminal, home, prefix / DOCS / "examples/backtest.json", env, tmp_path)
    assert figures["days"] > 400
    assert (home / "Quantor/External/AtvIdx900001.dat").stat().st_size > 0


def test_the_window_opens_from_the_prefix(prefix, tmp_path):
    env = clean_env(HOME=str(tmp_path))
    terminal = str(prefix / "bin/veltrum-terminal")
    home = tmp_path / "home"
    make_market(terminal, home, env)
    shot = tmp_path / "window.png"
    run([terminal, "--home", str(home), "window", "--screenshot", str(shot)], env=env)
    assert shot.stat().st_size > 1000


def test_the_desktop_start_makes_the_sample_market_once(prefix, tmp_path):
    data = tmp_path / "data"
    env = clean_env(HOME=str(tmp_path / "nohome"), XDG_DATA_HOME=str(data))
    start = str(prefix / "lib/veltrum/veltrum-desktop-start")
    run([start, "--screenshot", str(tmp_path / "first.png")], env=env)
    market = data / "veltrum/markets/sample.db"
    assert market.stat().st_size > 0
    made = market.stat().st_mtime_ns
    run([start, "--screenshot", str(tmp_path / "second.png")], env=env)
    assert market.stat().st_mtime_ns == made
    assert (tmp_path / "second.png").stat().st_size > 1000


def test_debians_python_imports_the_package_from_the_prefix(prefix, tmp_path):
    site = prefix / "lib/python3/dist-packages"
    env = clean_env(PYTHONPATH=str(site), HOME=str(tmp_path))
    terminal = str(prefix / "bin/veltrum-terminal")
    market = make_market(terminal, tmp_path / "home", env)
    script = (
        "import sys, veltrum\n"
        "print(veltrum.__file__, veltrum.__version__)\n"
        f"m = veltrum.Market.open({str(market)!r})\n"
        f"r = veltrum.backtest({str(prefix / DOCS / 'examples/backtest.json')!r}, m)\n"
        "print(len(r.index))\n")
    done = run([PYTHON, "-c", script], env=env, cwd=tmp_path)
    path, version, rows = done.stdout.split()
    assert path == str(site / "veltrum/__init__.py")
    assert version == VERSION
    assert int(rows) > 400


def test_the_desktop_entry_is_valid_and_starts_the_installed_script(prefix):
    entry = prefix / "share/applications/veltrum-terminal.desktop"
    run(["desktop-file-validate", str(entry)])
    lines = entry.read_text(encoding="utf-8").splitlines()
    assert f"Exec={prefix / 'lib/veltrum/veltrum-desktop-start'}" in lines
    assert "Icon=veltrum-terminal" in lines


@pytest.mark.parametrize("page, headings", [
    ("share/man/man1/veltrum-terminal.1.gz", ["NAME", "SYNOPSIS", "OPTIONS", "COMMANDS", "FILES"]),
    ("share/man/zh_CN/man1/veltrum-terminal.1.gz", ["名称", "概要", "选项", "命令", "文件"]),
])
def test_manual_pages_render_with_every_command(prefix, page, headings):
    source = gzip.decompress((prefix / page).read_bytes())
    done = subprocess.run(["groff", "-k", "-man", "-Tutf8", "-ww"], input=source,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False,
                          env=clean_env())
    assert done.returncode == 0 and not done.stderr, done.stderr.decode(errors="replace")
    text = source.decode("utf-8")
    for heading in headings:
        assert f".SH {heading}\n" in text, heading
    # Every command of the program's --help, and the version it prints.
    usage = run([str(prefix / "bin/veltrum-terminal"), "--help"], env=clean_env()).stdout
    commands = usage.split("\ncommands:\n")[1].split("\n")
    for name in [line.split()[0] for line in commands if line.strip()]:
        assert f".SS {name}\n" in text, name
    assert f'"veltrum\\-terminal {VERSION}"' in text
    assert str(prefix / "lib/veltrum/veltrum.so").replace("-", "\\-") in text
