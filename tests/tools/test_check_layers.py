"""The layer check (tools/check-layers.py) on the fixture tree of
tests/support/layers and on small trees made here: what it finds, what it
lets pass, and how it refuses tables it cannot read."""

import pathlib
import subprocess
import sys

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = REPO / "tools" / "check-layers.py"
FIXTURE = REPO / "tests" / "support" / "layers"


def run(root):
    done = subprocess.run([sys.executable, str(SCRIPT), str(root)], capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines(), done.stderr


def test_fixture_findings_are_exactly_the_planted_faults():
    code, lines, err = run(FIXTURE)
    assert code == 1
    assert "bottom to top" in err
    assert lines == [
        # a sub-folder an include names but the tables do not
        "app/cli/Cli.h:7: includes app/tools/Tool.h of `app/tools/`, which has no row in the "
        "README's layout table",
        # sub-layers in the order of their own table
        "app/core/Core.cpp:4: layer app/core includes app/cli/Cli.h of layer app/cli, which lies above it",
        "app/tools/Tool.h: folder `app/tools/` has no row in the README's layout table",
        # top-level order
        "base/Bad.cpp:3: layer base includes mid/Mid.h of layer mid, which lies above it",
        # a top-level folder reaching into a sub-layer of a higher one
        "mid/Mid.cpp:4: layer mid includes app/core/Core.h of layer app/core, which lies above it",
        # built (CMakeLists.txt) but without a row; its row outside "## Layout" does not count
        "stray/Stray.h: folder `stray/` has no row in the README's layout table",
    ]


LAYOUT = "## Layout\n\n| folder | what |\n|---|---|\n| `low/` | x |\n| `high/` | y |\n"


@pytest.mark.parametrize("readme, files, code, expected", [
    # downward, same-layer, system and unknown-folder includes all pass
    (LAYOUT, {"high/A.cpp": '#include "low/B.h"\n#include "high/C.h"\n#include <map>\n#include "gtest/gtest.h"\n',
              "low/B.h": "#pragma once\n"}, 0, []),
    # an include in brackets counts as well, a library's does not
    (LAYOUT, {"low/A.h": '#include <high/X.h>\n#include <nlohmann/json.hpp>\n#include <vector>\n'}, 1,
     ["low/A.h:1: layer low includes high/X.h of layer high, which lies above it"]),
    # every source suffix is read
    (LAYOUT, {"low/A.hpp": '#include "high/X.h"\n', "low/B.inc": '#include "high/X.h"\n',
              "low/C.cc": '#include "high/X.h"\n', "low/D.c": '#include "high/X.h"\n',
              "low/E.txt": '#include "high/X.h"\n'}, 1,
     ["low/A.hpp:1: layer low includes high/X.h of layer high, which lies above it",
      "low/B.inc:1: layer low includes high/X.h of layer high, which lies above it",
      "low/C.cc:1: layer low includes high/X.h of layer high, which lies above it",
      "low/D.c:1: layer low includes high/X.h of layer high, which lies above it"]),
    # build folders and installed web packages are not sources
    (LAYOUT, {"build-tests/low/A.h": '#include "high/X.h"\n',
              "low/web/node_modules/pkg/a.h": '#include "high/X.h"\n'}, 0, []),
    # a row order is the layer order, whatever the folders are called
    (LAYOUT.replace("`low/`", "`tmp/`").replace("`high/`", "`low/`"),
     {"tmp/A.h": '#include "low/B.h"\n'}, 1,
     ["tmp/A.h:1: layer tmp includes low/B.h of layer low, which lies above it"]),
    # tables the check cannot read
    ("# no layout here\n", {}, 2, []),
    (LAYOUT + "| `other/sub/` | z |\n", {}, 2, []),
    (LAYOUT + "| `low/a/b/` | z |\n", {}, 2, []),
])
def test_small_trees(tmp_path, readme, files, code, expected):
    (tmp_path / "README.md").write_text(readme, encoding="utf-8")
    for name, text in files.items():
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
    got_code, lines, err = run(tmp_path)
    assert (got_code, lines) == (code, expected), err
    if code == 2:
        assert err.startswith("check-layers: ")


def test_missing_readme_is_refused(tmp_path):
    code, lines, err = run(tmp_path)
    assert (code, lines) == (2, [])
    assert "README.md: cannot be read" in err
