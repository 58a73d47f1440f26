// The fixed-income binding: products cross as dicts in the page's units
// (万, percent, yyyymmdd); the need file is read by the command's reader.
#include "python/PyFixIncome.h"

#include "fixincome/FixItemsFile.h"
#include "fixincome/LadderOptimiser.h"
#include "terminal/fixincome/NeedFile.h"

#include <pybind11/stl.h>

#include <cstring>
#include <stdexcept>

namespace py = pybind11;

namespace pyveltrum {

namespace {

// Raised as veltrum.NeedError by the Python layer.
class CNeedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

py::dict ProductDict(const SFixYieldItem& p)
{
    py::dict d;
    d["days"] = p.nDays;
    d["amount"] = p.dFund;
    d["yield_pct"] = static_cast<double>(p.fYield * 100.0f);
    d["end_date"] = p.nEndDate;
    d["redeem_rate_pct"] = static_cast<double>(p.fRedeemRate * 100.0f);
    return d;
}

SFixYieldItem ProductOf(const py::dict& d)
{
    SFixYieldItem p;
    std::memset(&p, 0, sizeof p);
    p.nDays = d["days"].cast<int32_t>();
    p.dFund = d["amount"].cast<double>();
    p.fYield = static_cast<float>(d["yield_pct"].cast<double>() / 100.0);
    p.nEndDate = d.contains("end_date") ? d["end_date"].cast<int32_t>() : 0;
    p.fRedeemRate = d.contains("redeem_rate_pct")
                        ? static_cast<float>(d["redeem_rate_pct"].cast<double>() / 100.0)
                        : 0.0f;
    return p;
}

py::list ProductList(const std::vector<SFixYieldItem>& items)
{
    py::list list;
    for (const SFixYieldItem& p : items)
        list.append(ProductDict(p));
    return list;
}

py::list DefaultProducts(int32_t today)
{
    return ProductList(fixincome::DefaultFixItems(today));
}

// The home folder's products file as the liquidity page reads it.
py::list HomeProducts(const std::string& home, int32_t today)
{
    std::vector<SFixYieldItem> items;
    fixincome::LoadFixItemsFile(std::filesystem::path(home) / "Quantor" / "External" / "FixCalc.dat",
                                items, today);
    return ProductList(items);
}

// {"needs": [(amount, days, probability_pct)], "max_redeem": x, "total": x or None}
py::dict ReadNeedFile(const std::string& path)
{
    const auto read = terminal::fixincome::ReadNeedFile(path);
    if (!read.ok)
        throw CNeedError(path + ": " + read.message);
    py::list needs;
    for (const fixincome::SLiquidityNeed& n : read.need.request.needs)
        needs.append(py::make_tuple(n.amount, n.days, n.probability * 100));
    py::dict d;
    d["needs"] = needs;
    d["max_redeem"] = read.need.request.maxRedeem;
    d["total"] = read.need.hasTotal ? py::object(py::float_(read.need.request.total)) : py::none();
    return d;
}

py::dict Optimise(const py::list& products, const std::vector<std::tuple<double, int32_t, double>>& needs,
                  double maxRedeem, double total, int32_t today)
{
    std::vector<SFixYieldItem> items;
    for (const py::handle& p : products)
        items.push_back(ProductOf(py::reinterpret_borrow<py::dict>(p)));
    fixincome::SLadderRequest request;
    request.total = total;
    request.maxRedeem = maxRedeem;
    for (const auto& [amount, days, probabilityPct] : needs)
        request.needs.push_back({amount, days, probabilityPct / 100.0});
    const fixincome::SLadderPlan plan = fixincome::OptimiseLadder(items, request, today);
    if (!plan.ok)
        throw CNeedError(plan.message);
    py::list redemptions;
    for (const fixincome::SPlannedRedemption& r : plan.redemptions) {
        py::dict d;
        d["need"] = r.need;
        d["product"] = r.product;
        d["amount"] = r.amount;
        d["loss"] = r.loss;
        redemptions.append(d);
    }
    py::dict d;
    d["amounts"] = plan.amounts;
    d["annual_yield"] = plan.annualYield;
    d["expected_loss"] = plan.expectedLoss;
    d["redemptions"] = redemptions;
    return d;
}

} // namespace

void BindFixIncome(py::module_& m)
{
    py::register_exception<CNeedError>(m, "NeedError", PyExc_ValueError);
    m.def("today_ymd", &fixincome::TodayYmd);
    m.def("default_fix_products", &DefaultProducts, py::arg("today"));
    m.def("home_fix_products", &HomeProducts, py::arg("home"), py::arg("today"));
    m.def("read_need_file", &ReadNeedFile, py::arg("path"));
    m.def("optimise_ladder", &Optimise, py::arg("products"), py::arg("needs"), py::arg("max_redeem"),
          py::arg("total"), py::arg("today"));
}

} // namespace pyveltrum
