// Reading, repairing and appending the sweep journal.
#include "terminal/sweep/SweepJournal.h"

#include "terminal/model/Market.h"
#include "terminal/sweep/SweepGrid.h"
#include "common/TempFile.h"
#include "terminal/backtest/JsonInput.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace terminal::sweep {

namespace {

using json = nlohmann::ordered_json;

json FigureValue(double value)
{
    return std::isfinite(value) ? json(value) : json(nullptr);
}

// The first line: {"market": "<identity>"}.
std::string MarketLine(const std::string& marketId)
{
    json j;
    j["market"] = marketId;
    return j.dump();
}

bool ParseMarketLine(const std::string& line, std::string& marketId)
{
    try {
        const json j = backtest::ParseOrderedJson(line);
        if (!j.is_object() || j.size() != 1 || !j.contains("market") || !j["market"].is_string())
            return false;
        marketId = j["market"].get<std::string>();
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return ::fdatasync(fd) == 0;
}

} // namespace

std::string MarketIdentity(const CMarket& market)
{
    std::string text;
    for (const std::unique_ptr<SGoods>& goods : market.goods) {
        const SGoodsColumns c = goods->Columns();
        text += goods->fullCode() + ' ' + std::to_string(c.count) + ' ' +
                std::to_string(c.reportCount) + ' ' + std::to_string(goods->delistDate);
        if (c.count > 0 && c.dates && c.fields[3]) {
            const float close = c.fields[3][c.count - 1];
            uint32_t bits = 0;
            std::memcpy(&bits, &close, sizeof bits);
            text += ' ' + std::to_string(c.dates[0]) + ' ' + std::to_string(c.dates[c.count - 1]) +
                    ' ' + std::to_string(bits);
        }
        text += '\n';
    }
    return ShortHash(text, 16);
}

std::string JournalLine(const SJournalRow& row)
{
    json j;
    j["id"] = row.runId;
    j["ok"] = row.ok;
    if (!row.message.empty())
        j["message"] = row.message;
    j["days"] = row.days;
    json figures = json::object();
    for (const SFigureInfo& figure : Figures())
        figures[figure.name] = FigureValue(row.figures.*figure.member);
    j["figures"] = figures;
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool ParseJournalLine(const std::string& line, SJournalRow& row)
{
    try {
        const json j = backtest::ParseOrderedJson(line);
        if (!j.is_object() || !j.contains("id") || !j["id"].is_string() || !j.contains("ok") ||
            !j["ok"].is_boolean() || !j.contains("figures") || !j["figures"].is_object())
            return false;
        SJournalRow read;
        read.runId = j["id"].get<std::string>();
        read.ok = j["ok"].get<bool>();
        if (j.contains("message"))
            read.message = j["message"].get<std::string>();
        read.days = j.value("days", 0);
        const json& figures = j["figures"];
        for (const SFigureInfo& figure : Figures()) {
            if (!figures.contains(figure.name))
                return false;
            const json& value = figures[figure.name];
            if (value.is_null())
                read.figures.*figure.member = analytics::kNoValue;
            else if (value.is_number())
                read.figures.*figure.member = value.get<double>();
            else
                return false;
        }
        if (read.runId.empty())
            return false;
        row = std::move(read);
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

CSweepJournal::~CSweepJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CSweepJournal::Open(const std::filesystem::path& folder, const std::string& marketId,
                         std::string& error)
{
    if (OpenLocked(folder, marketId, error))
        return true;
    // Refused: the folder is free for another opening.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_rows.clear();
    m_folderLock.Unlock();
    return false;
}

bool CSweepJournal::OpenLocked(const std::filesystem::path& folder, const std::string& marketId,
                               std::string& error)
{
    // The folder's lock first: nothing of it is read or changed while
    // another sweep or merge writes it.
    if (m_folderLock.TryLock(folder, error) != common::CFolderLock::EResult::Locked)
        return false;
    const std::filesystem::path path = folder / kFileName;
    m_marketId = marketId;
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        error = "cannot open \"" + path.string() + "\": " + std::strerror(errno);
        return false;
    }
    // Also taken by sweeps that lock only the journal.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        error = "\"" + folder.string() + "\" is in use by another sweep";
        return false;
    }
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream bytes;
            bytes << in.rdbuf();
            text = bytes.str();
        }
    }
    // Keep the lines that are whole; the file is cut after the last of them
    // so that new rows never continue a torn one.
    std::size_t keep = 0;
    std::size_t begin = 0;
    std::string journalMarket;
    std::string kept; // the whole lines, when one in the middle is dropped
    bool droppedInside = false;
    while (begin < text.size()) {
        const std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            ++m_dropped; // a torn tail
            break;
        }
        const std::string line = text.substr(begin, end - begin);
        SJournalRow row;
        const bool marketLine = begin == 0 && ParseMarketLine(line, journalMarket);
        if (!marketLine && !journalMarket.empty() && ParseJournalLine(line, row)) {
            m_rows[row.runId] = std::move(row);
            kept += line + "\n";
        } else if (!marketLine && end > begin) {
            ++m_dropped;
            droppedInside = true;
        } else if (marketLine) {
            kept += line + "\n";
        }
        begin = end + 1;
        keep = begin;
    }
    if (!journalMarket.empty() && journalMarket != marketId) {
        error = "\"" + folder.string() +
                "\" holds a sweep over another market: give this one another --out folder";
        return false;
    }
    auto failed = [&](const char* what) {
        error = std::string(what) + " \"" + path.string() + "\": " + std::strerror(errno);
        return false;
    };
    // A journal without its market line starts again: its rows (if any)
    // cannot be told to belong to this market. One with damaged lines inside
    // keeps only its whole ones, so the damage is told about once.
    if (journalMarket.empty()) {
        m_rows.clear();
        kept = MarketLine(marketId) + "\n";
        droppedInside = true;
    }
    if (droppedInside && text.empty()) {
        if (!WriteAll(m_fd, kept))
            return failed("cannot write");
    } else if (droppedInside) {
        // Replaced whole, so that a crash meanwhile keeps the old journal.
        if (!common::ReplaceFile(path, kept, error)) {
            error = "cannot write " + error;
            return false;
        }
        ::close(m_fd);
        m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
            return failed("cannot open");
    } else if (keep < text.size() && ::ftruncate(m_fd, static_cast<off_t>(keep)) != 0) {
        return failed("cannot repair");
    }
    if (::lseek(m_fd, 0, SEEK_END) < 0)
        return failed("cannot append to");
    return true;
}

bool CSweepJournal::Has(const std::string& runId) const
{
    std::lock_guard lock(m_mutex);
    return m_rows.count(runId) != 0;
}

bool CSweepJournal::Append(const SJournalRow& row)
{
    const std::string line = JournalLine(row) + "\n";
    std::lock_guard lock(m_mutex);
    if (m_fd < 0 || !WriteAll(m_fd, line)) {
        m_lastError = m_fd < 0 ? EBADF : errno;
        return false;
    }
    m_rows[row.runId] = row;
    return true;
}

SRunsToDo RunsToDo(const std::vector<const SGridPoint*>& points, const CSweepJournal& journal)
{
    SRunsToDo out;
    std::set<std::string> seen;
    for (const SGridPoint* p : points) {
        if (!p->valid || !seen.insert(p->runId).second)
            continue;
        ++out.runs;
        if (!journal.Has(p->runId))
            out.todo.push_back(p);
    }
    return out;
}

} // namespace terminal::sweep
