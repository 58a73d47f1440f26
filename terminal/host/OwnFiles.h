// COwnFiles: the host's own files (its configuration store, the market store
// and the caches beside it), so that a module can tell that a path it is
// about to write names one of them.
#pragma once

#include "host/IOwnFiles.h"

#include <filesystem>
#include <mutex>
#include <vector>

namespace terminal {

class COwnFiles final : public host::IOwnFiles {
public:
    void Add(const std::filesystem::path& file);
    // Also through links and with "." or ".." on the way.
    bool IsOwnFile(const char* gbkPath) override;
    bool Holds(const std::filesystem::path& file);

private:
    std::mutex m_mutex; // guards m_files
    std::vector<std::filesystem::path> m_files;
};

} // namespace terminal
