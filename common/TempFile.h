// Temporary files beside the file they are to become. Each is named for its
// process and a counter, so that writers in other processes or threads never
// share one, and can be told afterwards by that name, so that the ones a
// killed process left behind are found and removed.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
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

// A file written under a unique temporary name beside its target and moved
// over the target by Commit: readers see the old file or the whole new one,
// and a process killed meanwhile leaves the old one (and a temporary file
// that RemoveStaleTemps finds by kTag). Every write, flush and close is
// checked; the first failure is kept with its reason.
class CReplacingFile {
public:
    static constexpr const char* kTag = "part";

    explicit CReplacingFile(std::filesystem::path target);
    // Removes the temporary file unless it was committed.
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // Creates the temporary file; false (Error set) when it cannot.
    bool Open();
    // The stream to write to while open, else null.
    std::FILE* Stream() const { return m_stream; }
    // Looks whether a write failed since the last look and keeps its reason
    // (errno is still the failed write's right after it). False once any did.
    bool NoteWriteErrors();
    // Flushes the data to the disk and closes the stream; false (Error set)
    // when that or any earlier write failed.
    bool Close();
    // Renames the closed file over the target. Its data is on the disk
    // already; SyncFolder makes the rename last as well. The previous file
    // is kept under a temporary name until this object goes, so that the
    // rename does not free its blocks: renames of several files then follow
    // one another within microseconds.
    bool Commit();
    void SyncFolder() const;

    const std::filesystem::path& Target() const { return m_target; }
    // "<target>: <reason>" of the first failure, empty while all went well.
    const std::string& Error() const { return m_error; }

private:
    bool Fail(int error);

    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    std::filesystem::path m_previous; // the replaced file's other name, once committed
    std::FILE* m_stream = nullptr;
    bool m_committed = false;
    std::string m_error;
};

// The whole new content of target written by write into a CReplacingFile,
// committed and synced with its folder; false with error ("<target>:
// <reason>") when any step failed, target then as it was.
bool ReplaceFile(const std::filesystem::path& target, const std::function<void(std::FILE*)>& write,
                 std::string& error);
bool ReplaceFile(const std::filesystem::path& target, std::string_view bytes, std::string& error);

} // namespace common

