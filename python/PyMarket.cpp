// The market bindings: loading (store file, sample generator, CSV folder)
// with the interpreter lock released, and the goods list and day bars
// handed to Python as numpy columns.
#include "python/PyMarket.h"

#include "finarg/FinRawArg.h"
#include "terminal/generate/SampleGenerator.h"
#include "terminal/import/CsvImporter.h"
#include "terminal/store/MarketStore.h"
#include "terminal/sweep/SweepJournal.h"

#include <pybind11/stl.h>

#include <filesystem>
#include <vector>

namespace py = pybind11;

namespace pyveltrum {

namespace {

const char* KindName(terminal::EGoodsKind kind)
{
    switch (kind) {
    case terminal::EGoodsKind::Stock: return "stock";
    case terminal::EGoodsKind::Index: return "index";
    case terminal::EGoodsKind::Fund: return "fund";
    case terminal::EGoodsKind::BoardIndex: return "board_index";
    }
    return "stock";
}

template <typename T>
py::array_t<T> Column(std::size_t size)
{
    return py::array_t<T>(static_cast<py::ssize_t>(size));
}

// Single-precision bar figures widen to float64 exactly.
py::array_t<double> Widened(const float* values, std::size_t count)
{
    auto out = Column<double>(count);
    double* p = out.mutable_data();
    for (std::size_t i = 0; i < count; ++i)
        p[i] = values[i];
    return out;
}

// The derived indicator "应收账款占主营收入" joins the host's indicator engine
// as the module adds it when the host tells it the engine is ready, so that
// settings naming it read and run as on the command line.
void AddDerivedIndicator(terminal::CTerminalHost& host)
{
    host::IFinanceIndicators* finance = host.FinanceIndicators();
    host::IArgRegistry* registry = finance ? finance->GetArgRegistry() : nullptr;
    if (!registry)
        return;
    const int32_t category = registry->GetCategory(kFinArgCategory, 2);
    auto* container =
        static_cast<host::IArgContainer*>(registry->GetInterface(host::kIfaceArgContainer));
    if (!container)
        return;
    auto* arg = new CFinRawArg(finance);
    // Taken: the host owns it from now on.
    if (container->AddRawArg(arg, category) == 0)
        delete arg;
}

void SaveOrThrow(const terminal::CMarket& market, const std::string& path)
{
    std::string error;
    bool saved = false;
    {
        py::gil_scoped_release unlocked;
        saved = terminal::CMarketStore::Save(market, path, error);
    }
    if (!saved)
        throw CMarketError(error);
}

} // namespace

std::unique_ptr<CPyMarket> CPyMarket::Open(const std::string& path)
{
    auto market = std::make_unique<terminal::CMarket>();
    std::string error;
    bool loaded = false;
    {
        py::gil_scoped_release unlocked;
        // As the command line opens a market for runs: bars and reports
        // mapped from the store's column cache, so worker processes on one
        // machine share their pages.
        loaded = terminal::CMarketStore::Open(path, *market, error);
    }
    if (!loaded)
        throw CMarketError(error);
    return std::make_unique<CPyMarket>(std::move(market), std::filesystem::absolute(path).string());
}

std::unique_ptr<CPyMarket> CPyMarket::Generate(const terminal::SGenerateOptions& options,
                                               const std::string& out)
{
    return Made(
        [&](std::string& error) { return terminal::CSampleGenerator::Generate(options, error); },
        out);
}

std::unique_ptr<CPyMarket> CPyMarket::ImportCsv(const std::string& folder, const std::string& out)
{
    return Made(
        [&](std::string& error) { return terminal::CCsvImporter::Import(folder, error); }, out);
}

template <typename FMake>
std::unique_ptr<CPyMarket> CPyMarket::Made(const FMake& make, const std::string& out)
{
    std::string error;
    std::unique_ptr<terminal::CMarket> market;
    {
        py::gil_scoped_release unlocked;
        market = make(error);
    }
    if (!market)
        throw CMarketError(error);
    auto result = std::make_unique<CPyMarket>(std::move(market), std::string());
    if (!out.empty())
        result->Save(out);
    return result;
}

CPyMarket::CPyMarket(std::unique_ptr<terminal::CMarket> market, std::string path)
    : m_host(terminal::CTerminalHost::Create(std::move(market))), m_path(std::move(path)),
      m_runners(*m_host)
{
    AddDerivedIndicator(*m_host);
}

const std::string& CPyMarket::Identity()
{
    std::call_once(m_identityOnce,
                   [this] { m_identity = terminal::sweep::MarketIdentity(Market()); });
    return m_identity;
}

void CPyMarket::Save(const std::string& path)
{
    SaveOrThrow(Market(), path);
    m_path = std::filesystem::absolute(path).string();
}

std::optional<std::string> CPyMarket::Path() const
{
    if (m_path.empty())
        return std::nullopt;
    return m_path;
}

py::dict CPyMarket::GoodsColumns() const
{
    const auto& goods = Market().goods;
    py::list code, market, shortCode, name, kind;
    auto delist = Column<int32_t>(goods.size());
    auto first = Column<int32_t>(goods.size());
    auto last = Column<int32_t>(goods.size());
    auto bars = Column<int64_t>(goods.size());
    for (std::size_t i = 0; i < goods.size(); ++i) {
        const terminal::SGoods& g = *goods[i];
        code.append(g.fullCode());
        market.append(g.market);
        shortCode.append(g.shortCode);
        name.append(g.name);
        kind.append(KindName(g.kind));
        delist.mutable_data()[i] = g.delistDate;
        const terminal::SGoodsColumns c = g.Columns();
        first.mutable_data()[i] = c.count > 0 ? c.dates[0] : 0;
        last.mutable_data()[i] = c.count > 0 ? c.dates[c.count - 1] : 0;
        bars.mutable_data()[i] = c.count;
    }
    py::dict out;
    out["code"] = code;
    out["market"] = market;
    out["short_code"] = shortCode;
    out["name"] = name;
    out["kind"] = kind;
    out["first_date"] = first;
    out["last_date"] = last;
    out["bars"] = bars;
    out["delist_date"] = delist;
    return out;
}

py::dict CPyMarket::BarColumns(const std::string& code) const
{
    const std::string full = terminal::CCsvImporter::FullCode(code);
    const terminal::SGoods* goods = full.empty() ? nullptr : Market().Find(full);
    if (!goods)
        throw py::key_error("no goods " + code + " in the market");
    const terminal::SGoodsColumns c = goods->Columns();
    const std::size_t count = static_cast<std::size_t>(c.count);
    auto dates = Column<int32_t>(count);
    std::copy(c.dates, c.dates + count, dates.mutable_data());
    py::dict out;
    out["date"] = dates;
    const char* names[] = {"open", "high", "low", "close", "volume", "amount"};
    for (std::size_t f = 0; f < c.fields.size(); ++f)
        out[names[f]] = Widened(c.fields[f], count);
    return out;
}

py::dict CPyMarket::BoardColumns() const
{
    py::list path, group, name, goods;
    for (const terminal::SBoard& board : Market().boards) {
        std::string groups;
        for (const std::string& part : board.groupPath)
            groups += (groups.empty() ? "" : "\\") + part;
        path.append(groups.empty() ? board.name : groups + "\\" + board.name);
        group.append(groups);
        name.append(board.name);
        goods.append(py::cast(board.goodsCodes));
    }
    py::dict out;
    out["path"] = path;
    out["group"] = group;
    out["name"] = name;
    out["goods"] = goods;
    return out;
}

void BindMarket(py::module_& m)
{
    py::register_exception<CMarketError>(m, "MarketError");

    py::class_<terminal::SGenerateOptions>(m, "GenerateArgs")
        .def(py::init<>())
        .def_readwrite("stocks", &terminal::SGenerateOptions::stocks)
        .def_readwrite("start", &terminal::SGenerateOptions::from)
        .def_readwrite("end", &terminal::SGenerateOptions::to)
        .def_readwrite("seed", &terminal::SGenerateOptions::seed);

    py::class_<CPyMarket>(m, "Market")
        .def_static("open", &CPyMarket::Open, py::arg("path"))
        .def_static("generate", &CPyMarket::Generate, py::arg("args"), py::arg("out"))
        .def_static("import_csv", &CPyMarket::ImportCsv, py::arg("folder"), py::arg("out"))
        .def("save", &CPyMarket::Save, py::arg("path"))
        .def_property_readonly("path", &CPyMarket::Path)
        .def("goods_columns", &CPyMarket::GoodsColumns)
        .def("bar_columns", &CPyMarket::BarColumns, py::arg("code"))
        .def("board_columns", &CPyMarket::BoardColumns);
    py::list indicators;
    for (const char* name : terminal::kIndicatorNames)
        indicators.append(name);
    m.attr("indicator_names") = indicators;
}

} // namespace pyveltrum
