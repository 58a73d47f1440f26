// CPyMarket: a loaded market as the Python package holds it: a headless
// terminal host over the market model (what the engine runs on), where the
// market came from (its store file, when it has one), and its goods list
// and day bars as columns for pandas.
#pragma once

#include "terminal/generate/SampleGenerator.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/model/Market.h"
#include "terminal/runner/RunnerPool.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pyveltrum {

// Raised as veltrum.MarketError: a store, generator or CSV folder refused.
class CMarketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CPyMarket {
public:
    static std::unique_ptr<CPyMarket> Open(const std::string& path);
    // out: the store file to write the market to; empty keeps it in memory.
    static std::unique_ptr<CPyMarket> Generate(const terminal::SGenerateOptions& options,
                                               const std::string& out);
    static std::unique_ptr<CPyMarket> ImportCsv(const std::string& folder, const std::string& out);

    CPyMarket(std::unique_ptr<terminal::CMarket> market, std::string path);
    CPyMarket(const CPyMarket&) = delete;
    CPyMarket& operator=(const CPyMarket&) = delete;

    // Writes the market to a store file, which becomes its path.
    void Save(const std::string& path);

    // The store file, or None for a market only in memory.
    std::optional<std::string> Path() const;
    const terminal::CMarket& Market() const { return m_host->Market(); }
    terminal::CTerminalHost& Host() { return *m_host; }

    // The market's runners, warm from one run to the next; any thread.
    terminal::runner::CRunnerPool& Runners() { return m_runners; }
    // What a sweep's journal tells this market from others by, worked out
    // once; any thread.
    const std::string& Identity();

    // Columns of the goods list, in market order.
    pybind11::dict GoodsColumns() const;
    // Columns of the day bars of the goods; KeyError for an unknown code.
    pybind11::dict BarColumns(const std::string& code) const;
    // Columns of the market's boards, in market order: path ("内地股市\沪深A股"),
    // group, name and the full codes of the goods.
    pybind11::dict BoardColumns() const;

private:
    // A market make(error) builds with the interpreter lock released (null
    // with error set when it cannot), kept in memory or written to out.
    template <typename FMake>
    static std::unique_ptr<CPyMarket> Made(const FMake& make, const std::string& out);

    std::unique_ptr<terminal::CTerminalHost> m_host; // owns the market
    std::string m_path;
    // After the host: its runners hold day series of the host's goods.
    terminal::runner::CRunnerPool m_runners;
    std::once_flag m_identityOnce;
    std::string m_identity;
};

void BindMarket(pybind11::module_& m);

} // namespace pyveltrum
