#!/usr/bin/env python3
"""Probe of back-tests killed at random moments and run two at a time.

Runs the built veltrum-terminal many times on one home over the sample
market, with two settings files that give different results (A and B), and
checks what every run leaves and says:

  kill -9   a run of one settings file is killed after a random delay while
            the home holds the other's complete results; afterwards every
            file must be one run's complete output (the previous or, when the
            kill came after the run, the new one), never a torn or empty one.
  pairs     runs of A and B start together; each must either finish (exit 0,
            printing its own summary) or be refused (exit 1, "another
            back-test is running"), and the files left must be the complete
            output of a run that finished.
  --wait    pairs started together with --wait: both finish, one after the
            other, and the files are one of theirs.

  grids     hostile grid files (numbers beyond double range, deep nesting,
            a device, misspelt fields) are refused with exit 2 and a reason.
  merges    shards of one grid merge; shards of another grid or market,
            repeated rows, impossible shards and an --out that is a shard are
            refused; merges into one folder at once leave one merge's whole
            results.csv and results.json.
  outputs   --json/--html over a FIFO, a device node and the program's own
            files (store, index file, settings, config.db, column cache) are
            refused with exit 2 and leave every one of them as it was.
  cache     a damaged column cache gives the reference results; a cache cut or
            written over while runs read it ends them with a clear error.
  python    the package refuses the same inputs with its own exceptions.

No process may die of a signal (exit 134, 135, 139) anywhere. It prints what
it found and exits 1 when any run was corrupted or misreported. Not part of
the test suite; run it by hand:

    tools/probe-robustness.py [--build build] [--runs 200]
"""

import argparse
import hashlib
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUTPUTS = ("AtvIdx900001.dat", "Pool.csv", "900001资金状况.txt")


def settings_text(capital_wan):
    """The example's rules with another capital: a distinct, complete result."""
    data = json.loads((ROOT / "examples" / "backtest.json").read_text(encoding="utf-8"))
    data["totalCapitalWan"] = capital_wan
    return json.dumps(data, ensure_ascii=False)


class Probe:
    def __init__(self, build, work):
        self.terminal = str(Path(build) / "veltrum-terminal")
        self.module = str(Path(build) / "plugin" / "veltrum.so")
        self.work = Path(work)
        self.home = self.work / "home"
        self.market = self.work / "sample.db"
        self.external = self.home / "Quantor" / "External"
        self.settings = {}
        self.reference = {}  # name -> (outputs, stdout)
        self.figures = {}
        self.problems = []

    def count(self, key, n=1):
        self.figures[key] = self.figures.get(key, 0) + n

    def problem(self, text):
        self.problems.append(text)

    def command(self, name, wait=False):
        words = [self.terminal, "--home", str(self.home), "--market", str(self.market),
                 "--plugin", self.module, "--headless", "backtest",
                 "--settings", str(self.settings[name])]
        if wait:
            words.append("--wait")
        return words

    def start(self, name, wait=False):
        return subprocess.Popen(self.command(name, wait), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def outputs(self):
        result = []
        for file in OUTPUTS:
            path = self.external / file
            result.append(path.read_bytes() if path.exists() else None)
        return tuple(result)

    def temp_files(self):
        if not self.external.exists():
            return []
        return [p.name for p in self.external.iterdir() if ".part-" in p.name]

    def setup(self):
        self.home.mkdir(parents=True)
        subprocess.run([self.terminal, "--home", str(self.home), "generate", "--out",
                        str(self.market)], check=True, stdout=subprocess.DEVNULL)
        for name, capital in (("A", 100), ("B", 250)):
            path = self.work / f"settings-{name}.json"
            path.write_text(settings_text(capital), encoding="utf-8")
            self.settings[name] = path
        durations = []
        for name in ("A", "B"):
            began = time.monotonic()
            run = subprocess.run(self.command(name), capture_output=True)
            durations.append(time.monotonic() - began)
            if run.returncode != 0:
                sys.exit(f"probe: the reference run {name} failed:\n{run.stderr.decode()}")
            self.reference[name] = (self.outputs(), run.stdout)
        if self.reference["A"][0] == self.reference["B"][0]:
            sys.exit("probe: the two settings files give the same results")
        self.run_seconds = max(durations)

    def owners(self):
        """Whose each output file is, "A" or "B" in file order, for a mixed set."""
        files = self.outputs()
        return ",".join(next((n for n in ("A", "B") if self.reference[n][0][i] == data), "?")
                        for i, data in enumerate(files))

    def whose(self, outputs):
        """Which run's complete outputs these are: "A", "B", "mixed" or None."""
        owners = set()
        for i, data in enumerate(outputs):
            found = [n for n in ("A", "B") if self.reference[n][0][i] == data]
            if not found:
                return None
            owners.add(found[0])
        return owners.pop() if len(owners) == 1 else "mixed"

    def wait_for_reports(self, process):
        mark = f".part-{process.pid}-"
        deadline = time.monotonic() + self.run_seconds * 3
        while time.monotonic() < deadline and process.poll() is None:
            if any(mark in f for f in self.temp_files()):
                return
            time.sleep(0.0005)

    def settle(self, name):
        """A complete run of name, so that the home holds its results."""
        run = subprocess.run(self.command(name), capture_output=True)
        if run.returncode != 0 or self.whose(self.outputs()) != name:
            self.problem(f"a plain run of {name} did not leave its results")
        if self.temp_files():
            self.problem(f"temporary files left after a plain run: {self.temp_files()}")
            self.count("temporary files left after the next run")

    def kill_probe(self, runs):
        previous = "A"
        self.settle(previous)
        for _ in range(runs):
            name = "B" if previous == "A" else "A"
            process = self.start(name)
            if random.random() < 1 / 3:
                # Any moment: loading the market, running, saving or ending.
                time.sleep(random.uniform(0.0, self.run_seconds * 1.2))
            else:
                # While it writes: once its reports are open.
                self.wait_for_reports(process)
                time.sleep(random.uniform(0.0, self.run_seconds * 0.6))
            killed = process.poll() is None
            if killed:
                process.send_signal(signal.SIGKILL)
            process.communicate()
            self.count("kill -9 runs")
            self.count("killed while running" if killed else "finished before the kill")
            owner = self.whose(self.outputs())
            if owner is None:
                self.count("corrupted (torn, empty or foreign) files")
                self.problem(f"after killing a run of {name}: a file is no run's whole output")
            elif owner == "mixed":
                self.count("whole files from two different runs (killed between renames)")
                self.count("  of which index, holdings, funds by run: " + self.owners())
            elif owner == name:
                self.count("kill came after the save: the new results")
            else:
                self.count("previous results kept whole")
            # The next plain run must clear what the killed one left.
            self.settle(name)
            previous = name

    def pair_probe(self, pairs, wait):
        label = "--wait pairs" if wait else "pairs"
        for _ in range(pairs):
            first = random.choice(("A", "B"))
            names = (first, "B" if first == "A" else "A")
            processes = [self.start(n, wait) for n in names]
            results = [p.communicate() + (p.returncode,) for p in processes]
            self.count(label)
            finished = []
            for name, (out, err, code) in zip(names, results):
                text = err.decode(errors="replace")
                if code == 0:
                    finished.append(name)
                    if out != self.reference[name][1]:
                        self.count("misreported runs (exit 0, another run's summary)")
                        self.problem(f"a run of {name} printed a summary that is not its own")
                elif code == 1 and not wait and "another back-test is running" in text:
                    self.count("runs refused: another back-test running")
                else:
                    self.count("runs with a wrong exit or message")
                    self.problem(f"a run of {name} ({label}) exited {code}: {text.strip()[-300:]}")
            if len(finished) == 2:
                self.count(f"{label}: both ran")
            owner = self.whose(self.outputs())
            if owner is None or owner == "mixed":
                self.count("corrupted (torn, mixed or foreign) files")
                self.problem(f"after a pair ({label}) the files are no finished run's output")
            elif owner not in finished:
                self.count("files of a run that did not finish")
                self.problem(f"after a pair ({label}) the files belong to a refused run")
            if self.temp_files():
                self.count("temporary files left after the next run")
                self.problem(f"temporary files left after a pair: {self.temp_files()}")

    # ---- the surfaces beyond single back-tests ----------------------------

    def run(self, words, label, timeout=600):
        """Runs a command; a death by a signal is a problem whatever it did."""
        try:
            result = subprocess.run(words, capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            self.problem(f"{label}: no end within {timeout} s")
            return None
        code = result.returncode
        if code < 0 or code in (134, 135, 139):
            self.count("deaths by a signal (134, 135, 139)")
            self.problem(f"{label}: died with {code}: {result.stderr.decode(errors='replace')[-300:]}")
        return result

    def base(self, *words):
        return [self.terminal, "--home", str(self.home), "--market", str(self.market),
                "--plugin", self.module, "--headless", *map(str, words)]

    def expect_refused(self, words, label, code=2, mentions=None):
        result = self.run(words, label)
        if result is None:
            return
        text = result.stderr.decode(errors="replace")
        self.count(f"{label.split(':')[0]}: refused as they should be")
        if result.returncode != code or (mentions and mentions not in text):
            self.count("refusals with a wrong exit or message")
            self.problem(f"{label}: exit {result.returncode} (expected {code}): {text.strip()[-300:]}")

    def grid(self, **changes):
        data = json.loads((ROOT / "examples" / "sweep.json").read_text(encoding="utf-8"))
        data["axes"] = {"positionCount": [10, 20], "switchPeriod": ["月", "季"]}
        data.update(changes)
        return data

    def write(self, name, text):
        path = self.work / name
        path.write_text(text if isinstance(text, str) else json.dumps(text, ensure_ascii=False),
                        encoding="utf-8")
        return path

    def grid_probe(self):
        deep = "[" * 100000 + "]" * 100000
        hostile = {
            "a capital beyond double range": self.write(
                "g-range.json", json.dumps(self.grid()).replace('"totalCapitalWan": 100',
                                                                '"totalCapitalWan": 1e400')),
            "an axis value beyond double range": self.write(
                "g-axis.json", json.dumps(self.grid()).replace('[10, 20]', '[10, 1e400]')),
            "100,000 levels of nesting": self.write(
                "g-deep.json", '{"beginDate": 20160104, "runs": [{"comment": ' + deep + '}]}'),
            "a misspelt base field": self.write("g-base.json", self.grid(positionCunt=10)),
            "a misspelt run field": self.write(
                "g-run.json", self.grid(runs=[{"comment": "a"}, {"equityFeePtc": 0.2}])),
        }
        for label, path in hostile.items():
            self.expect_refused(self.base("sweep", "--grid", path, "--out", self.work / "g-out"),
                                f"grids: {label}")
        self.expect_refused(self.base("sweep", "--grid", "/dev/zero", "--out", self.work / "g-out"),
                            "grids: /dev/zero as the grid", mentions="not a regular file")

    def sweep_shards(self, name, grid, shards=2):
        path = self.write(f"{name}.json", grid)
        folders = []
        for i in range(shards):
            folder = self.work / f"{name}-{i}"
            result = self.run(self.base("sweep", "--grid", path, "--out", folder, "--jobs", 2,
                                        "--shard", f"{i}/{shards}"), f"merges: shard {i} of {name}")
            if result is None or result.returncode != 0:
                self.problem(f"merges: shard {i} of {name} failed")
            folders.append(folder)
        return folders

    def merge(self, out, *folders):
        return [self.terminal, "--headless", "sweep", "merge", "--out", str(out),
                *map(str, folders)]

    def merge_probe(self, rounds):
        one = self.sweep_shards("m-one", self.grid())
        other = self.sweep_shards("m-other", self.grid(totalCapitalWan=250))
        result = self.run(self.merge(self.work / "m-all", *one), "merges: two shards of one grid")
        if result is None or result.returncode != 0:
            self.problem("merges: two shards of one grid did not merge")
        self.count("merges: shards joined")
        self.expect_refused(self.merge(self.work / "m-mixed", one[0], other[1]),
                            "merges: shards of two grids", mentions="another grid")
        self.expect_refused(self.merge(self.work / "m-twice", one[0], one[0]),
                            "merges: one shard twice", mentions="twice")
        self.expect_refused(self.merge(one[0], one[0], one[1]),
                            "merges: --out naming a shard", mentions="shard folder")
        edited = self.work / "m-edited"
        shutil.copytree(one[1], edited)
        data = json.loads((edited / "results.json").read_text(encoding="utf-8"))
        data["shard"] = "7/3"
        (edited / "results.json").write_text(json.dumps(data), encoding="utf-8")
        self.expect_refused(self.merge(self.work / "m-bad", one[0], edited),
                            "merges: a shard edited to 7/3")
        data["shard"] = "1/2"
        data["rows"] = data["rows"] + data["rows"]
        (edited / "results.json").write_text(json.dumps(data), encoding="utf-8")
        self.expect_refused(self.merge(self.work / "m-bad", one[0], edited),
                            "merges: repeated rows")
        # Merges into one folder at once: one merge's whole files, or a refusal.
        out = self.work / "m-race"
        for _ in range(rounds):
            processes = [subprocess.Popen(self.merge(out, *one), stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE) for _ in range(3)]
            codes = [p.communicate() and p.returncode for p in processes]
            self.count("merges: merges raced into one folder")
            if any(c < 0 or c in (134, 135, 139) for c in codes):
                self.problem(f"merges: a racing merge died: {codes}")
            if 0 not in codes or any(c not in (0, 1) for c in codes):
                self.problem(f"merges: racing merges exited {codes}")
            try:
                rows = json.loads((out / "results.json").read_text(encoding="utf-8"))["rows"]
                csv_rows = (out / "results.csv").read_text(encoding="utf-8-sig").splitlines()[1:]
                if len(rows) != len(csv_rows) or sorted(r["runId"] for r in rows) != \
                        sorted(line.split(",")[0] for line in csv_rows):
                    self.problem("merges: results.csv and results.json of different merges")
            except (ValueError, OSError) as error:
                self.count("merges: torn results")
                self.problem(f"merges: results torn by racing merges: {error}")
            leftovers = [p.name for p in out.iterdir() if ".part-" in p.name or p.suffix == ".tmp"]
            if leftovers:
                self.problem(f"merges: temporary files left: {leftovers}")

    def digest(self, path):
        return hashlib.sha256(path.read_bytes()).hexdigest() if path.is_file() else None

    def output_probe(self):
        fifo = self.work / "fifo"
        os.mkfifo(fifo)
        targets = {"a FIFO": fifo}
        if os.geteuid() == 0:
            node = self.work / "null-node"
            os.mknod(node, 0o666 | 0o020000, os.makedev(1, 3))  # a character device like /dev/null
            targets["a device node"] = node
        settle = self.settings["A"]
        own = {
            "the market store": self.market,
            "the index file": self.external / "AtvIdx900001.dat",
            "the holdings report": self.external / "Pool.csv",
            "the settings file": settle,
            "config.db": self.home / "config.db",
            "the column cache": Path(str(self.market) + ".columns"),
        }
        self.settle("A")
        before = {label: self.digest(path) for label, path in own.items()}
        for option in ("--json", "--html"):
            for label, path in {**targets, **own}.items():
                if not path.exists() and label != "the index file":
                    continue
                self.expect_refused(self.command("A") + [option, str(path)],
                                    f"outputs: {option} over {label}")
        after = {label: self.digest(path) for label, path in own.items()}
        for label in own:
            if before[label] != after[label]:
                self.problem(f"outputs: {label} was changed by a refused report")
        for label, path in targets.items():
            if path.is_file():
                self.problem(f"outputs: {label} was replaced by a regular file")

    def cache_probe(self, rounds):
        cache = Path(str(self.market) + ".columns")
        self.settle("A")
        reference = self.reference["A"][1]
        for round_ in range(rounds):
            # Damage the contents: the cache is made again, the results stay.
            data = bytearray(cache.read_bytes())
            if round_ % 2 == 0:
                start = len(data) // 2 // 4096 * 4096
                data[start:start + 16 * 4096] = bytes(min(16 * 4096, len(data) - start))
            else:
                for _ in range(8):
                    data[random.randrange(4096, len(data))] ^= 1 << random.randrange(8)
            cache.write_bytes(bytes(data))
            result = self.run(self.command("A"), "cache: a damaged cache")
            self.count("cache: runs over a damaged cache")
            if result is not None and (result.returncode != 0 or result.stdout != reference):
                self.count("cache: damaged caches trusted")
                self.problem("cache: a run over a damaged cache did not give the reference results")
        for round_ in range(rounds):
            process = self.start("B")
            time.sleep(random.uniform(0.0, self.run_seconds * 0.8))
            if round_ % 2 == 0:
                os.truncate(cache, 0)
            else:
                size = cache.stat().st_size
                with open(cache, "r+b") as f:  # written over in place, as cp does
                    f.truncate(0)
                    f.write(os.urandom(size))
            out, err = process.communicate()
            code = process.returncode
            self.count("cache: runs whose cache was cut or written over")
            text = err.decode(errors="replace")
            if code < 0 or code in (134, 135, 139):
                self.count("deaths by a signal (134, 135, 139)")
                self.problem(f"cache: a run whose cache changed died with {code}")
            elif code == 0:
                self.count("cache: finished before the change mattered")
                if out != self.reference["B"][1]:
                    self.problem("cache: a run whose cache changed reported other results, exit 0")
            elif code == 1 and "column cache" in text:
                self.count("cache: stopped with the change named")
            else:
                self.problem(f"cache: a run whose cache changed exited {code}: {text[-300:]}")
            cache.unlink(missing_ok=True)
            self.settle("B")

    def python_probe(self):
        package = Path(self.terminal).parent / "python"
        if not (package / "veltrum").exists():
            self.count("python: not built, not probed")
            return
        script = f"""
import json, pathlib
import veltrum
market = veltrum.Market.open({str(self.market)!r})
grid = json.loads(open({str(ROOT / "examples" / "sweep.json")!r}, encoding="utf-8").read())
deep = "[" * 100000 + "]" * 100000
pathlib.Path("py-range.json").write_text(
    json.dumps(grid).replace('"totalCapitalWan": 100', '"totalCapitalWan": 1e400'))
pathlib.Path("py-deep.json").write_text(
    '{{"beginDate": 20160104, "runs": [{{"comment": ' + deep + '}}]}}')
checks = [
    ("a capital beyond double range", lambda: veltrum.grid_size("py-range.json", market)),
    ("100,000 levels of nesting", lambda: veltrum.grid_size("py-deep.json", market)),
    ("a sweep of a grid beyond double range", lambda: veltrum.sweep("py-range.json", market)),
    ("a NUL in a store path", lambda: veltrum.Market.open("a\\0b")),
    ("a save over a FIFO", lambda: market.save({str(self.work / "fifo")!r})),
]
for label, check in checks:
    try:
        check()
        print("accepted:", label)
    except (veltrum.SettingsError, veltrum.MarketError) as refused:
        print("refused:", label, "-", refused)
    except Exception as other:
        print("wrong exception:", label, type(other).__name__, other)
"""
        env = dict(os.environ, PYTHONPATH=str(package), PYTHONDONTWRITEBYTECODE="1")
        try:
            result = subprocess.run(["/usr/bin/python3", "-c", script], capture_output=True, env=env,
                                    timeout=600, cwd=self.work)
        except subprocess.TimeoutExpired:
            self.problem("python: no end")
            return
        if result.returncode != 0:
            self.problem(f"python: exited {result.returncode}: "
                         f"{result.stderr.decode(errors='replace')[-300:]}")
        for line in result.stdout.decode(errors="replace").splitlines():
            if line.startswith("refused:"):
                self.count("python: refused with the package's exception")
            else:
                self.problem(f"python: {line}")

    def report(self):
        print("probe: %d runs on one home (one run takes %.2f s)"
              % (self.total_runs(), self.run_seconds))
        for key in sorted(self.figures):
            print(f"  {key}: {self.figures[key]}")
        for text in self.problems[:20]:
            print(f"  PROBLEM: {text}")
        print("probe: %s" % ("no corrupted or misreported run" if not self.problems
                              else f"{len(self.problems)} problems"))

    def total_runs(self):
        f = self.figures
        return (f.get("kill -9 runs", 0) * 2 + f.get("pairs", 0) * 2 +
                f.get("--wait pairs", 0) * 2 + 2)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build"),
                        help="the build folder with veltrum-terminal (default build/)")
    parser.add_argument("--runs", type=int, default=200,
                        help="runs probed, about half killed and half in pairs (default 200)")
    parser.add_argument("--seed", type=int, default=None, help="random seed, for a repeat")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    random.seed(seed)
    work = tempfile.mkdtemp(prefix="veltrum-probe-")
    probe = Probe(args.build, work)
    try:
        probe.setup()
        kills = args.runs // 2
        pairs = (args.runs - kills) // 2
        probe.kill_probe(kills)
        probe.pair_probe(pairs - pairs // 5, wait=False)
        probe.pair_probe(pairs // 5, wait=True)
        probe.grid_probe()
        probe.merge_probe(max(3, args.runs // 20))
        probe.output_probe()
        probe.cache_probe(max(4, args.runs // 20))
        probe.python_probe()
    finally:
        if args.keep:
            print(f"probe: work folder kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    print(f"probe: seed {seed}")
    probe.report()
    return 1 if probe.problems else 0


if __name__ == "__main__":
    sys.exit(main())
