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

It prints what it found and exits 1 when any run was corrupted or
misreported. Not part of the test suite; run it by hand:

    tools/probe-robustness.py [--build build] [--runs 200]
"""

import argparse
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
