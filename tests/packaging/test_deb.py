"""The Debian package CPack made: its name and control fields, the
dependencies declared from the libraries it links, and its file list:
everything under /usr, owned by root, stripped, nothing of the build."""

import re
import subprocess

import pytest

from conftest import BUILD, VERSION, run


def field(deb, name):
    return run(["dpkg-deb", "--field", deb, name]).stdout.strip()


def contents(deb):
    """(mode, owner, path) of every entry of the package's data."""
    rows = []
    for line in run(["dpkg-deb", "--contents", deb]).stdout.splitlines():
        parts = line.split(None, 5)
        rows.append((parts[0], parts[1], parts[5].split(" -> ")[0]))
    return rows


@pytest.mark.parametrize("name, expected", [
    ("Package", "veltrum"),
    ("Version", VERSION),
    ("Section", "misc"),
])
def test_control_fields(deb, name, expected):
    assert field(deb, name) == expected


def test_architecture_is_the_machines(deb):
    assert field(deb, "Architecture") == run(["dpkg", "--print-architecture"]).stdout.strip()


# The Debian packages of the libraries the program links, found by
# dpkg-shlibdeps, and those the Python package needs.
@pytest.mark.parametrize("package", [
    r"libqt6core6 \(>= [^)]+\)", r"libqt6gui6 \(>= [^)]+\)", r"libqt6widgets6 \(>= [^)]+\)",
    r"libsqlite3-0 \(>= [^)]+\)", r"libicu\d+ \(>= [^)]+\)", r"libssl3 \(>= [^)]+\)",
    r"libstdc\+\+6 \(>= [^)]+\)", r"libc6 \(>= [^)]+\)",
    r"python3 \(>= 3\.\d+\)", r"python3 \(<< 3\.\d+\)", "python3-numpy", "python3-pandas",
])
def test_depends_on(deb, package):
    depends = [d.strip() for d in field(deb, "Depends").split(",")]
    assert any(re.fullmatch(package, d) for d in depends), depends


def test_the_python_range_is_the_interpreter_it_was_built_for(deb):
    done = run(["/usr/bin/python3", "-c", "import sys; print(*sys.version_info[:2])"])
    major, minor = done.stdout.split()
    depends = field(deb, "Depends")
    assert f"python3 (>= {major}.{minor})" in depends
    assert f"python3 (<< {major}.{int(minor) + 1})" in depends


@pytest.mark.parametrize("path", [
    "./usr/bin/veltrum-terminal",
    "./usr/lib/veltrum/veltrum.so",
    "./usr/lib/veltrum/veltrum-desktop-start",
    "./usr/lib/python3/dist-packages/veltrum/__init__.py",
    "./usr/share/man/man1/veltrum-terminal.1.gz",
    "./usr/share/man/zh_CN/man1/veltrum-terminal.1.gz",
    "./usr/share/applications/veltrum-terminal.desktop",
    "./usr/share/icons/hicolor/scalable/apps/veltrum-terminal.svg",
    "./usr/share/icons/hicolor/128x128/apps/veltrum-terminal.png",
    "./usr/share/doc/veltrum/README.md",
    "./usr/share/doc/veltrum/guide/README.md",
    "./usr/share/doc/veltrum/examples/backtest.json",
])
def test_the_package_holds(deb, path):
    assert path in [p for _, _, p in contents(deb)]


def test_every_entry_is_under_usr_and_owned_by_root(deb):
    for mode, owner, path in contents(deb):
        assert path == "./usr/" or path.startswith("./usr/"), path
        assert not path.startswith("./usr/local/"), path
        assert owner == "root/root", (owner, path)


@pytest.mark.parametrize("path, mode", [
    ("./usr/bin/veltrum-terminal", "-rwxr-xr-x"),
    ("./usr/lib/veltrum/veltrum-desktop-start", "-rwxr-xr-x"),
    ("./usr/lib/veltrum/veltrum.so", "-rw-r--r--"),
    ("./usr/share/applications/veltrum-terminal.desktop", "-rw-r--r--"),
])
def test_modes(deb, path, mode):
    assert dict((p, m) for m, _, p in contents(deb))[path] == mode


@pytest.fixture(scope="module")
def unpacked(deb, tmp_path_factory):
    root = tmp_path_factory.mktemp("unpacked")
    run(["dpkg-deb", "--extract", deb, str(root)])
    return root


def test_binaries_are_stripped(unpacked):
    extension = next((unpacked / "usr/lib/python3/dist-packages/veltrum").glob("_veltrum*.so"))
    for binary in [unpacked / "usr/bin/veltrum-terminal", unpacked / "usr/lib/veltrum/veltrum.so",
                   extension]:
        described = run(["file", "--brief", str(binary)]).stdout
        assert "ELF" in described and ", stripped" in described, (binary, described)


def test_nothing_names_the_build_folder(unpacked):
    # grep exits 1 when no file matches.
    done = subprocess.run(["grep", "-rlF", BUILD, str(unpacked / "usr/share"),
                           str(unpacked / "usr/lib/veltrum/veltrum-desktop-start")],
                          stdout=subprocess.PIPE, text=True, check=False)
    assert done.returncode == 1, done.stdout


def test_installed_paths_are_the_packages(unpacked):
    entry = (unpacked / "usr/share/applications/veltrum-terminal.desktop").read_text(encoding="utf-8")
    assert "Exec=/usr/lib/veltrum/veltrum-desktop-start\n" in entry


@pytest.mark.parametrize("script", ["postinst", "prerm"])
def test_maintainer_scripts_handle_the_byte_code(deb, tmp_path, script):
    run(["dpkg-deb", "--control", deb, str(tmp_path)])
    text = (tmp_path / script).read_text(encoding="utf-8")
    assert ("py3compile -p veltrum" if script == "postinst" else "py3clean -p veltrum") in text
    run(["sh", "-n", str(tmp_path / script)])
