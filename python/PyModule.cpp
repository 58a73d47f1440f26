// The extension module `veltrum._veltrum`. The public names are those of
// the pure Python package around it (python/veltrum/).
#include "python/PyBacktest.h"
#include "python/PyForecast.h"
#include "python/PyReplay.h"
#include "python/PyFixIncome.h"
#include "python/PyMarket.h"
#include "python/PySweep.h"

#include "common/Version.h"

#include <pybind11/pybind11.h>

PYBIND11_MODULE(_veltrum, m)
{
    m.doc() = "Veltrum's engine and market model; use the package veltrum.";
    // The program's version (project(VERSION ...)), as veltrum.__version__.
    m.attr("__version__") = common::VeltrumVersion();
    pyveltrum::BindMarket(m);
    pyveltrum::BindBacktest(m);
    pyveltrum::BindSweep(m);
    pyveltrum::BindForecast(m);
    pyveltrum::BindReplay(m);
    pyveltrum::BindFixIncome(m);
}
