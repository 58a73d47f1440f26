"""Progress of long work shown where Python shows things: a tqdm bar when
tqdm is installed, else a line rewritten on sys.stderr (a notebook shows
both), or the caller's own callable."""

import contextlib
import sys


class _TextBar:
    """"sweep: 12/18 runs" rewritten in place on sys.stderr."""

    def __init__(self, total, label, unit):
        self.total, self.label, self.unit, self.shown = total, label, unit, -1

    def __call__(self, done, total):
        if done == self.shown:
            return
        self.shown, self.total = done, total
        end = "\n" if done >= total else ""
        print(f"\r{self.label}: {done}/{total} {self.unit}", end=end, file=sys.stderr,
              flush=True)

    def close(self):
        if 0 <= self.shown < self.total:
            print(file=sys.stderr, flush=True)


class _TqdmBar:
    def __init__(self, tqdm, total, label, unit):
        self.bar = tqdm(total=total, desc=label, unit=unit.rstrip("s"))

    def __call__(self, done, total):
        if self.bar.total != total:
            self.bar.total = total
        self.bar.update(done - self.bar.n)

    def close(self):
        self.bar.close()


@contextlib.contextmanager
def progress_callback(progress, total, label, unit="runs"):
    """The callable that reports (done, total) for the progress argument:
    None or False none, True a bar, a callable itself."""
    if progress is None or progress is False:
        yield None
        return
    if callable(progress):
        yield progress
        return
    if progress is not True:
        raise TypeError(f"progress must be True, False, \"stderr\" or a callable "
                        f"progress(done, total), not {progress!r}")
    try:
        from tqdm.auto import tqdm
        bar = _TqdmBar(tqdm, total, label, unit)
    except ImportError:
        bar = _TextBar(total, label, unit)
    try:
        yield bar
    finally:
        bar.close()
