// Temporary files beside the file they are to become. Each is named for its
// process and a counter, so that writers in other processes or threads never
// share one, and can be told afterwards by that name, so that the ones a
// killed process left behind are found and removed.
#pragma once

#include <filesystem>
#include <string_view>

#include <sys/types.h>

namespace common {

// "<target>.<tag>-<pid>-<n>", n counting up within the process.
std::filesystem::path UniqueTempPath(const std::filesystem::path& target, std::string_view tag);

// Removes the files "<name>.<tag>-<pid>" and "<name>.<tag>-<pid>-<n>" in
// folder whose process is gone; only those of baseName when it is given.
// Returns how many were removed.
int RemoveStaleTemps(const std::filesystem::path& folder, std::string_view tag,
                     std::string_view baseName = {});

// Flushes the file's data, or the folder's entries (a rename in it), to the
// disk. False with errno set when that fails.
bool SyncToDisk(const std::filesystem::path& path, bool folder = false);

// True while the process runs (also one of another user, which cannot be
// signalled).
bool ProcessAlive(pid_t pid);

} // namespace common
