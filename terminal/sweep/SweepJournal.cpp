// Reading, repairing and appending the sweep journal.
#include "terminal/sweep/SweepJournal.h"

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

} // namespace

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
        const json j = json::parse(line);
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

bool CSweepJournal::Open(const std::filesystem::path& folder, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path path = folder / kFileName;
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
    while (begin < text.size()) {
        const std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            ++m_dropped; // a torn tail
            break;
        }
        SJournalRow row;
        if (ParseJournalLine(text.substr(begin, end - begin), row))
            m_rows[row.runId] = std::move(row);
        else if (end > begin)
            ++m_dropped;
        begin = end + 1;
        keep = begin;
    }
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        error = "cannot open \"" + path.string() + "\": " + std::strerror(errno);
        return false;
    }
    // Two sweeps appending to one journal would mix their rows.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        error = "\"" + folder.string() + "\" is in use by another sweep";
        return false;
    }
    if (keep < text.size() && ::ftruncate(m_fd, static_cast<off_t>(keep)) != 0) {
        error = "cannot repair \"" + path.string() + "\": " + std::strerror(errno);
        return false;
    }
    if (::lseek(m_fd, 0, SEEK_END) < 0) {
        error = "cannot append to \"" + path.string() + "\": " + std::strerror(errno);
        return false;
    }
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
    if (m_fd < 0)
        return false;
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(m_fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    if (::fdatasync(m_fd) != 0)
        return false;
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
