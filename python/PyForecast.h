// Simulated futures of a back-test from Python: the run's index records, the
// rules as JSON, the request; the forecast runs with the interpreter lock
// released and comes back as its JSON document.
#pragma once

#include <pybind11/pybind11.h>

namespace pyveltrum {

void BindForecast(pybind11::module_& m);

} // namespace pyveltrum
