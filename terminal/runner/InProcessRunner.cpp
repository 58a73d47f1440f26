// The in-process run: one engine per runner, its outputs redirected to
// memory streams and a series vector.
#include "terminal/runner/InProcessRunner.h"

#include "engine/CalcEngine.h"
#include "terminal/host/EngineServices.h"
#include "terminal/host/TerminalHost.h"

#include <cstdio>
#include <cstdlib>

namespace terminal::runner {

namespace {

// A growing in-memory stream whose bytes are taken once it is closed.
class CMemoryStream {
public:
    CMemoryStream() : m_file(open_memstream(&m_buffer, &m_size)) {}
    ~CMemoryStream()
    {
        Close();
        std::free(m_buffer);
    }
    CMemoryStream(const CMemoryStream&) = delete;
    CMemoryStream& operator=(const CMemoryStream&) = delete;

    std::FILE* File() const { return m_file; }
    // Closes the stream and gives what was written.
    std::string Take()
    {
        Close();
        std::string bytes = m_buffer ? std::string(m_buffer, m_size) : std::string();
        std::free(m_buffer);
        m_buffer = nullptr;
        m_size = 0;
        return bytes;
    }

private:
    void Close()
    {
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
    }

    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_file;
};

} // namespace

CInProcessRunner::CInProcessRunner(terminal::CTerminalHost& host)
    : m_host(host), m_engine(std::make_unique<CCalcEngine>(terminal::EngineServicesOf(host)))
{
}

CInProcessRunner::~CInProcessRunner() = default;

SRunResult CInProcessRunner::Run(const SCalcSettings& settings, const std::string& boardPathGbk,
                                 const SRunOptions& options)
{
    SRunResult result;
    host::IBoard* board = m_host.BoardDirectory()->FindBoard(boardPathGbk.c_str());
    if (!board) {
        result.failure = "找不到板块";
        return result;
    }
    SCalcSettings run = settings;
    SRunOutputs outputs;
    outputs.writeIndexFile = options.writeFiles;
    outputs.series = &result.series;
    CMemoryStream holdings, funds;
    if (!options.writeFiles) {
        // Reports only go to memory: the report check never opens a file.
        run.condition.writeHoldingsReport = options.reports ? 1 : 0;
        if (options.reports) {
            if (!holdings.File() || !funds.File()) {
                result.failure = "内存不足";
                return result;
            }
            outputs.holdingsReport = holdings.File();
            outputs.fundsReport = funds.File();
        }
    }
    m_engine->SetSettings(run);
    m_engine->SetBoard(board);
    m_engine->SetOutputs(outputs);
    m_engine->SetRelay(options.relay);
    m_engine->SetEndDate(options.endDate);
    m_engine->RunSimulation(options.stop);
    m_engine->SetRelay(nullptr);
    m_engine->SetOutputs(SRunOutputs{});

    const SRunSummary& summary = m_engine->LastRun();
    result.cancelled = summary.cancelled;
    // An index that is not finite fails a run whether or not it is saved.
    result.finished = summary.started && !summary.cancelled && summary.saveError.empty() &&
                      (!options.writeFiles || summary.saved);
    result.days = summary.days;
    result.feesPaid = summary.feesPaid;
    result.refusedLastDay = summary.refusedLastDay;
    result.selectionDays = summary.selectionDays;
    result.fills = m_engine->Fills();
    if (!summary.started)
        result.failure = summary.failure;
    else if (!summary.cancelled && !summary.saveError.empty())
        result.failure = summary.saveError;
    else if (options.writeFiles && !summary.cancelled && !summary.saved)
        result.failure = "数据保存失败";
    if (outputs.holdingsReport) {
        result.holdingsReport = holdings.Take();
        result.fundsReport = funds.Take();
    }
    return result;
}

} // namespace terminal::runner
