"""The package installed with `apt-get install ./veltrum_X.Y.Z_<arch>.deb`
on this machine, used as a user would without the source tree (the example
back-test, the window, the manual pages, `import veltrum` in Debian's
python3), then removed with nothing left behind.

It changes the machine, so it needs root (CI runs as root) and skips
otherwise; a veltrum package the machine had before is never touched. It
runs alone (RUN_SERIAL), holding the dpkg lock's resource."""

import os
import subprocess

import pytest

from conftest import PYTHON, VERSION, backtest, clean_env, make_market, run

if os.geteuid() != 0:
    pytest.skip("installing a package needs root", allow_module_level=True)


def installed_status():
    done = subprocess.run(["dpkg-query", "--show", "--showformat=${Status}", "veltrum"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=False)
    return done.stdout if done.returncode == 0 else ""


if "installed" in installed_status() or "config-files" in installed_status():
    message = ("a veltrum package is already installed on this machine; the test leaves it alone "
               "(apt-get purge veltrum to run it)")
    if os.environ.get("CI") == "true":
        pytest.fail(message, pytrace=False)
    pytest.skip(message, allow_module_level=True)

APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=600"]
APT_ENV = clean_env(DEBIAN_FRONTEND="noninteractive")


@pytest.fixture(scope="module")
def installed(deb):
    """The package installed for the module's tests, and purged after them;
    its file list as dpkg knows it."""
    # Every dependency is on the machine already (tools/setup.sh): nothing
    # is downloaded, and recommended packages are left to the user.
    run(APT + ["--no-install-recommends", "install", deb], env=APT_ENV)
    try:
        yield run(["dpkg-query", "--listfiles", "veltrum"]).stdout.split()
    finally:
        # The last test purges it itself; after a failure it goes here.
        if installed_status():
            run(APT + ["purge", "veltrum"], env=APT_ENV)


def test_the_program_is_on_the_path(installed):
    done = run(["veltrum-terminal", "--version"], env=clean_env(PATH="/usr/bin:/bin"))
    assert done.stdout == f"veltrum-terminal {VERSION}\n"


@pytest.mark.parametrize("language, page", [
    ("C", "/usr/share/man/man1/veltrum-terminal.1.gz"),
    ("zh_CN", "/usr/share/man/zh_CN/man1/veltrum-terminal.1.gz"),
])
def test_man_finds_the_pages(installed, language, page):
    done = run(["man", "-w", "-L", language, "veltrum-terminal"], env=clean_env())
    assert done.stdout.strip() == page


def test_the_example_backtest_and_the_window_run(installed, tmp_path):
    env = clean_env(HOME=str(tmp_path))
    home = tmp_path / "home"
    make_market("veltrum-terminal", home, env)
    figures = backtest("veltrum-terminal", home, "/usr/share/doc/veltrum/examples/backtest.json",
                       env, tmp_path)
    assert figures["days"] > 400
    shot = tmp_path / "window.png"
    run(["veltrum-terminal", "--home", str(home), "window", "--screenshot", str(shot)], env=env)
    assert shot.stat().st_size > 1000


def test_the_menu_entry_starts_the_window(installed, tmp_path):
    env = clean_env(HOME=str(tmp_path), XDG_DATA_HOME=str(tmp_path / "data"))
    run(["/usr/lib/veltrum/veltrum-desktop-start", "--screenshot", str(tmp_path / "w.png")], env=env)
    assert (tmp_path / "data/veltrum/markets/sample.db").is_file()


def test_debians_python_imports_it_without_a_path(installed, tmp_path):
    done = run([PYTHON, "-c", "import veltrum; print(veltrum.__file__)"],
               env=clean_env(HOME=str(tmp_path)), cwd=tmp_path)
    assert done.stdout.strip() == "/usr/lib/python3/dist-packages/veltrum/__init__.py"


def test_purging_leaves_nothing(installed):
    # Used first: the interpreter may write byte code beside the package.
    env = clean_env()
    env.pop("PYTHONDONTWRITEBYTECODE", None)
    run([PYTHON, "-c", "import veltrum"], env=env, cwd="/")
    run(APT + ["purge", "veltrum"], env=APT_ENV)
    assert installed_status() == ""
    left = [f for f in installed if os.path.isfile(f) or os.path.islink(f)]
    assert left == []
    for folder in ["/usr/lib/veltrum", "/usr/lib/python3/dist-packages/veltrum",
                   "/usr/share/doc/veltrum"]:
        assert not os.path.exists(folder), folder
