// The custom index file's place below the host directory: one path for the
// run that writes it (engine/) and the store that reads it (index/).
#pragma once

#include <string>
#include <string_view>

// The GBK path of the index file below the host directory (GBK, with or
// without its trailing separator).
std::string IndexFilePath(std::string_view hostDirGbk);
