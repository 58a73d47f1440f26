// Whole-or-nothing report writes.
#include "analytics/ReportFile.h"

#include "common/TempFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace analytics {

bool WriteReportFile(const std::string& path, std::string_view text, std::string& error)
{
    namespace fs = std::filesystem;
    const fs::path target(path);
    std::error_code ec;
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), ec);
    if (fs::is_directory(target, ec)) {
        error = "cannot write " + path + ": it is a folder";
        return false;
    }
    const fs::path temp = common::UniqueTempPath(target, "part");
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int writeErrno = errno;
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok)
        fs::rename(temp, target, ec);
    if (!ok || ec) {
        fs::remove(temp, ec);
        error = "cannot write " + path + ": " + (ok ? ec.message() : std::strerror(writeErrno));
        return false;
    }
    return true;
}

} // namespace analytics
