#!/usr/bin/env python3
"""The layer check: a source file includes headers of its own layer and of the
layers below it only.

The order is the README's layout tables (## Layout), bottom to top: the first
table orders the top-level folders, a table whose rows are `a/b/` orders the
sub-folders of `a` among themselves. A file's layer is its top-level folder
and, where that folder has sub-layers, its sub-folder. Only includes naming
a folder of the tables count ("engine/CalcSettings.h", in quotes or in
brackets); system headers and libraries are the build's business. Every
folder holding C or C++ sources must have its row, so that a new folder
cannot slip past the order.

Usage: check-layers.py [ROOT]   (ROOT defaults to the repository this script
is in). Prints one line per finding, "file:line: ..." with the two layers,
and exits 1 if there is any, 2 if the tables cannot be read.
"""

import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".hpp", ".c", ".cc", ".cpp", ".inc"}
ROW = re.compile(r"^\|\s*`([^`]+)/`\s*\|")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


class LayerError(Exception):
    pass


def read_order(readme):
    """The layers from the layout tables: {folder: rank}, {parent: {sub: rank}}."""
    try:
        text = readme.read_text(encoding="utf-8")
    except OSError as error:
        raise LayerError(f"{readme}: cannot be read ({error.strerror})")
    in_layout = False
    top, subs = {}, {}
    for line in text.splitlines():
        if line.startswith("## "):
            in_layout = line.strip() == "## Layout"
            continue
        match = ROW.match(line) if in_layout else None
        if not match:
            continue
        parts = match.group(1).split("/")
        if len(parts) == 1:
            top.setdefault(parts[0], len(top))
        elif len(parts) == 2:
            rows = subs.setdefault(parts[0], {})
            rows.setdefault(parts[1], len(rows))
        else:
            raise LayerError(f"{readme}: layout row `{match.group(1)}/` is nested too deep")
    if not top:
        raise LayerError(f"{readme}: no layout table under '## Layout'")
    for parent in subs:
        if parent not in top:
            raise LayerError(f"{readme}: the sub-folders of `{parent}/` have no `{parent}/` row")
    return top, subs


def layer_of(parts, top, subs):
    """The layer a path (split into parts) lies in, as its name, or None."""
    if not parts or parts[0] not in top:
        return None
    head = parts[0]
    if head in subs and len(parts) > 2:
        return f"{head}/{parts[1]}"
    return head


def rank(layer, top, subs):
    head, _, sub = layer.partition("/")
    return (top[head], subs[head][sub] if sub else -1)


def sources(root):
    """The C and C++ files under root, build folders and installed web packages left out."""
    found = []
    for folder in sorted(root.iterdir()):
        if not folder.is_dir() or folder.name.startswith("."):
            continue
        if folder.name.startswith("build") and not (folder / "CMakeLists.txt").exists():
            continue
        for path in folder.rglob("*"):
            if "node_modules" in path.parts or path.suffix not in SOURCE_SUFFIXES:
                continue
            if path.is_file():
                found.append(path)
    return sorted(found)


def check(root):
    """Every finding under root, as printable lines."""
    top, subs = read_order(root / "README.md")
    findings = []
    for path in sources(root):
        parts = path.relative_to(root).parts
        if parts[0] not in top:
            # A folder the build compiles (its own CMakeLists.txt) needs a row;
            # build folders and the like do not.
            if (root / parts[0] / "CMakeLists.txt").exists():
                findings.append(f"{path.relative_to(root)}: folder `{parts[0]}/` has no row in the "
                                "README's layout table")
            continue
        if parts[0] in subs and len(parts) > 2 and parts[1] not in subs[parts[0]]:
            findings.append(f"{path.relative_to(root)}: folder `{parts[0]}/{parts[1]}/` has no row "
                            "in the README's layout table")
            continue
        own = layer_of(parts, top, subs)
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(1) or match.group(2)
            target = name.split("/")
            other = layer_of(target, top, subs)
            if other is None or other == own:
                continue
            head, _, sub = other.partition("/")
            if sub and sub not in subs[head]:
                findings.append(f"{path.relative_to(root)}:{number}: includes {name} "
                                f"of `{other}/`, which has no row in the README's layout table")
            elif rank(other, top, subs) > rank(own, top, subs):
                findings.append(f"{path.relative_to(root)}:{number}: layer {own} includes "
                                f"{name} of layer {other}, which lies above it")
    return findings


def main(argv):
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    try:
        findings = check(root)
    except LayerError as error:
        print(f"check-layers: {error}", file=sys.stderr)
        return 2
    for finding in findings:
        print(finding)
    if findings:
        print(f"check-layers: the includes above break the layer order, which is the layout "
              f"tables of {root / 'README.md'}, bottom to top", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
