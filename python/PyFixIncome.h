// The optimal fixed-income ladder from Python: the products (the defaults,
// a home folder's products file, or the caller's), a liquidity need given as
// rows or as a need file, and the split the liquidity page's "创建最优配置"
// and `fixincome optimise` compute.
#pragma once

#include <pybind11/pybind11.h>

namespace pyveltrum {

void BindFixIncome(pybind11::module_& m);

} // namespace pyveltrum
