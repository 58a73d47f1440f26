// One back-test from Python: the settings (JSON text or a settings file)
// read by the command line's rules, the run on the market's own runners with
// the interpreter lock released, Ctrl-C turned into the run's stop flag,
// and the outputs handed back as bytes and figures.
#pragma once

#include <pybind11/pybind11.h>

namespace pyveltrum {

void BindBacktest(pybind11::module_& m);

} // namespace pyveltrum
