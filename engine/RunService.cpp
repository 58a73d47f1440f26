// The run service: an engine's run with its outputs where the request says,
// the report lines redirected to memory streams when they are to be kept.
#include "engine/RunService.h"

#include <cstdio>
#include <cstdlib>

namespace engine {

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

CRunService::CRunService(const SEngineHost& host)
    : m_own(std::make_unique<CCalcEngine>(host)), m_engine(*m_own)
{
}

CRunService::CRunService(CCalcEngine& engine) : m_engine(engine) {}

CRunService::~CRunService() = default;

SRunOutcome CRunService::Run(const SRunRequest& request)
{
    SRunOutcome outcome;
    SCalcSettings run = request.settings;
    SRunOutputs outputs;
    outputs.writeIndexFile = request.writeFiles;
    outputs.series = &outcome.series;
    CMemoryStream holdings, funds;
    if (!request.writeFiles) {
        // Reports only go to memory: the report check never opens a file.
        run.condition.writeHoldingsReport = request.keepReports ? 1 : 0;
        if (request.keepReports) {
            if (!holdings.File() || !funds.File()) {
                outcome.summary.failure = "内存不足";
                return outcome;
            }
            outputs.holdingsReport = holdings.File();
            outputs.fundsReport = funds.File();
        }
    }
    m_engine.SetSettings(run);
    m_engine.SetBoard(request.board);
    m_engine.SetOutputs(outputs);
    m_engine.SetRelay(request.relay);
    m_engine.SetEndDate(request.endDate);
    m_engine.RunSimulation(request.stop);
    m_engine.SetRelay(nullptr);
    m_engine.SetOutputs(SRunOutputs{});

    outcome.summary = m_engine.LastRun();
    outcome.fills = m_engine.Fills();
    if (outputs.holdingsReport) {
        outcome.holdingsReport = holdings.Take();
        outcome.fundsReport = funds.Take();
    }
    return outcome;
}

} // namespace engine
