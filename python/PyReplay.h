// A broker's trade statement replayed from Python: the statement read and
// replayed on the package's market with the interpreter lock released; the
// account's days, reports, figures and fee check come back as one JSON text.
#pragma once

#include <pybind11/pybind11.h>

namespace pyveltrum {

void BindReplay(pybind11::module_& m);

} // namespace pyveltrum
