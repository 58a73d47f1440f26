// Sweeps from Python: a grid (or one shard of it) run on the market's host
// with the sweep's own grid expansion, journal and workers, its table handed
// back as results.json text; and shard tables merged by `sweep merge`
// into the results.csv text of the whole grid.
#pragma once

#include <pybind11/pybind11.h>

namespace pyveltrum {

void BindSweep(pybind11::module_& m);

} // namespace pyveltrum
