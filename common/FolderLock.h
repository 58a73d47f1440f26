// CFolderLock: an exclusive advisory lock on a folder itself (flock on the
// folder's descriptor), held while the object lives. Writers of one folder
// (a sweep and its results, a merge) take it so that two of them never
// interleave their files; nothing is created in the folder for it, and the
// lock goes with the process however it ends.
#pragma once

#include <filesystem>
#include <string>

namespace common {

class CFolderLock {
public:
    CFolderLock() = default;
    ~CFolderLock();
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

    enum class EResult { Locked, Busy, Failed };
    // Creates the folder when missing and locks it without waiting. Busy
    // when another holder has it; Failed (error says why) when the folder
    // cannot be made or opened.
    EResult TryLock(const std::filesystem::path& folder, std::string& error);
    void Unlock();

private:
    int m_fd = -1;
};

} // namespace common
