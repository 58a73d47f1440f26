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
    // A device or FIFO of that name would be replaced by the rename.
    if (const fs::file_status status = fs::status(target, ec);
        fs::exists(status) && !fs::is_regular_file(status)) {
        error = "cannot write " + path + ": it is not a regular file";
        return false;
    }
    // What writers of this report killed earlier left behind.
    common::RemoveStaleTemps(target.has_parent_path() ? target.parent_path() : fs::path("."),
                             common::CReplacingFile::kTag, target.filename().string());
    if (!common::ReplaceFile(target, text, error)) {
        error = "cannot write " + error;
        return false;
    }
    return true;
}

} // namespace analytics
