// The host's own files.
#include "terminal/host/OwnFiles.h"

#include "common/Text.h"

#include <system_error>

namespace terminal {

namespace {

namespace fs = std::filesystem;

// The file a path leads to, links followed; empty when that cannot be told.
fs::path Resolved(const fs::path& file)
{
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(file, ec);
    return ec ? fs::path() : real;
}

} // namespace

void COwnFiles::Add(const fs::path& file)
{
    std::lock_guard lock(m_mutex);
    m_files.push_back(file);
}

bool COwnFiles::IsOwnFile(const char* gbkPath)
{
    return gbkPath && Holds(common::GbkPathToFs(gbkPath));
}

bool COwnFiles::Holds(const fs::path& file)
{
    const fs::path real = Resolved(file);
    if (real.empty())
        return false;
    std::lock_guard lock(m_mutex);
    for (const fs::path& own : m_files)
        if (Resolved(own) == real)
            return true;
    return false;
}

} // namespace terminal
