"""Progress of long work shown where Python shows things: a tqdm bar when
tqdm is installed, else a line rewritten on sys.stderr (a notebook shows
both), or the caller's own callable."""

import contextlib
import sys


class _TextBar:
    """"sweep: 12/18 runs" rewritten in place on sys.stderr."""

    def __init__(self, total, label):
        self.total, self.label, self.shown = total, label, -1

    def __call__(self, done, total):
        if done == self.shown:
            return
        self.shown = done
        end = "\n" if done >= total else ""
        print(f"\r{self.label}: {done}/{total} runs", end=end, file=sys.stderr, flush=True)

    def close(self):
        if 0 <= self.shown < self.total:
            print(file=sys.stderr, flush=True)


class _TqdmBar:
    def __init__(self, tqdm, total, label):
        self.bar = tqdm(total=total, desc=label, unit="run")

    def __call__(self, done, total):
        if self.bar.total != total:
            self.bar.total = total
        self.bar.update(done - self.bar.n)

    def close(self):
        self.bar.close()


@contextlib.contextmanager
def progress_callback(progress, total, label):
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
        bar = _TqdmBar(tqdm, total, label)
    except ImportError:
        bar = _TextBar(total, label)
    try:
        yield bar
    finally:
        bar.close()
