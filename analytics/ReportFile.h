// Writing a report file whole or not at all: the text goes into a temporary
// file beside the target, which is renamed over the old report only when
// every byte is down, so a failed write keeps the previous report.
#pragma once

#include <string>
#include <string_view>

namespace analytics {

// path: a file name as the file system takes it (UTF-8); missing folders are
// created. False with error set when the file cannot be written.
bool WriteReportFile(const std::string& path, std::string_view text, std::string& error);

} // namespace analytics
