// Refusing output targets that are no place for a report.
#include "terminal/backtest/OutputTarget.h"

#include <cstring>
#include <fstream>

namespace terminal::backtest {

namespace {

namespace fs = std::filesystem;

// The first bytes of the file at path (fewer when it is shorter).
std::string Head(const fs::path& path, std::size_t bytes)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(bytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(bytes));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return head;
}

// What a file of the program's own the existing file at path is, or null.
const char* OwnKindOf(const fs::path& path)
{
    const std::string head = Head(path, 16);
    if (head == std::string("SQLite format 3\0", 16))
        return "an SQLite database (a market store or the settings store)";
    if (head.starts_with("VLTCOLS\n"))
        return "a market's column cache";
    if (head.starts_with("{\"market\":"))
        return "a sweep's journal";
    const std::string name = path.filename().string();
    std::error_code ec;
    if ((name == "results.csv" || name == "results.json" || name == "journal.jsonl") &&
        fs::exists(path.parent_path() / "journal.jsonl", ec))
        return "a file of a sweep's results folder";
    return nullptr;
}

} // namespace

std::string RefuseOutputTarget(const std::string& target, const std::vector<fs::path>& ownFiles)
{
    const std::string quoted = "\"" + target + "\"";
    if (target.find('\0') != std::string::npos)
        return "the path " + quoted + " contains a NUL character";
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    // Own files the run is yet to write are told by their names.
    const fs::path canonical = fs::weakly_canonical(fs::absolute(target, ec), ec);
    for (const fs::path& own : ownFiles) {
        std::error_code ownEc;
        const bool same = fs::exists(status) ? fs::equivalent(target, own, ownEc)
                                             : fs::weakly_canonical(fs::absolute(own, ownEc), ownEc) == canonical;
        if (same && !ownEc)
            return "cannot write " + target + ": it is " + own.string() +
                   ", which the run itself writes or reads; choose another name";
    }
    if (!fs::exists(status))
        return {};
    if (fs::is_directory(status))
        return {}; // writing it fails, saying so, and replaces nothing
    if (!fs::is_regular_file(status))
        return "cannot write " + target +
               ": it is not a regular file (a device, FIFO or socket); choose a file name";
    if (const char* kind = OwnKindOf(target))
        return std::string("cannot write ") + target + ": it holds " + kind +
               "; choose another name";
    return {};
}

std::vector<fs::path> OwnFilesOfHome(const fs::path& homeFs)
{
    return {homeFs / "Quantor" / "External" / "AtvIdx900001.dat", homeFs / "config.db"};
}

} // namespace terminal::backtest
