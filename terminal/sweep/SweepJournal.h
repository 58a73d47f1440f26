// CSweepJournal: the append-only record of a sweep's finished runs in its
// folder (journal.jsonl, one JSON object a line). Each row is written whole
// with one write and flushed to the disk before the next run counts as done,
// so an interrupted sweep (Ctrl-C, kill -9, power loss) keeps every finished
// run. On opening, a line that does not parse or lacks its line end (the
// torn tail of a killed write) is dropped and cut off, never trusted: its
// run runs again. The first line names the market the runs were made on; a
// journal of another market is refused rather than trusted.
#pragma once

#include "common/FolderLock.h"
#include "terminal/sweep/SweepFigures.h"
#include "terminal/sweep/SweepGrid.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace terminal {
class CMarket;
}

namespace terminal::sweep {

// What tells one market from another: every goods' code, bars, first and
// last day, last close, reports and delisting date, hashed.
std::string MarketIdentity(const CMarket& market);

struct SJournalRow {
    std::string runId;
    bool ok = false;        // false: the run did not start (message says why)
    std::string message;    // UTF-8
    int32_t days = 0;
    SRunFigures figures;
};

// The row as one journal line (without its line end) and back.
std::string JournalLine(const SJournalRow& row);
bool ParseJournalLine(const std::string& line, SJournalRow& row);

class CSweepJournal {
public:
    static constexpr const char* kFileName = "journal.jsonl";

    CSweepJournal() = default;
    ~CSweepJournal();
    CSweepJournal(const CSweepJournal&) = delete;
    CSweepJournal& operator=(const CSweepJournal&) = delete;

    // Reads the journal in folder (created when missing) and opens it for
    // appending; false with error when it cannot, or when its runs were made
    // on a market other than the one marketId names.
    bool Open(const std::filesystem::path& folder, const std::string& marketId,
              std::string& error);
    // The rows read on opening and appended since, by run id.
    const std::map<std::string, SJournalRow>& Rows() const { return m_rows; }
    bool Has(const std::string& runId) const;
    // Lines dropped on opening.
    int DroppedLines() const { return m_dropped; }
    // The identity of the market of the journal's runs (MarketIdentity).
    const std::string& MarketId() const { return m_marketId; }

    // Any thread. False when the row could not be written whole; LastError
    // is then its errno.
    bool Append(const SJournalRow& row);
    int LastError() const { return m_lastError; }

private:
    bool OpenLocked(const std::filesystem::path& folder, const std::string& marketId,
                    std::string& error);

    int m_fd = -1;
    common::CFolderLock m_folderLock; // held while the journal is open
    int m_lastError = 0;
    int m_dropped = 0;
    std::string m_marketId;
    mutable std::mutex m_mutex;
    std::map<std::string, SJournalRow> m_rows;
};

// The runs of a sweep's points: each valid point's run id once, and those
// of them the journal has not recorded yet, in the points' order.
struct SRunsToDo {
    int64_t runs = 0;
    std::vector<const SGridPoint*> todo;
};
SRunsToDo RunsToDo(const std::vector<const SGridPoint*>& points, const CSweepJournal& journal);

} // namespace terminal::sweep
