// Unique temporary names and the removal of those whose writer is gone.
#include "common/TempFile.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <csignal>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace common {

namespace {

std::atomic<unsigned> g_tempCounter{0};

// The pid in "<pid>" or "<pid>-<n>", or 0 when the text has neither form.
pid_t PidOfSuffix(std::string_view suffix)
{
    long pid = 0;
    const char* end = suffix.data() + suffix.size();
    const auto [stop, ec] = std::from_chars(suffix.data(), end, pid);
    if (ec != std::errc() || pid <= 0 || stop == suffix.data())
        return 0;
    if (stop != end) {
        // "-<n>": digits after one dash.
        unsigned n = 0;
        if (*stop != '-')
            return 0;
        const auto [nStop, nEc] = std::from_chars(stop + 1, end, n);
        if (nEc != std::errc() || nStop != end)
            return 0;
    }
    return static_cast<pid_t>(pid);
}

} // namespace

std::filesystem::path UniqueTempPath(const std::filesystem::path& target, std::string_view tag)
{
    std::filesystem::path temp = target;
    std::string suffix = ".";
    suffix.append(tag).append("-").append(std::to_string(::getpid()));
    suffix.append("-").append(std::to_string(g_tempCounter.fetch_add(1)));
    temp += suffix;
    return temp;
}

bool SyncToDisk(const std::filesystem::path& path, bool folder)
{
    const int fd = ::open(path.empty() ? "." : path.c_str(),
                          O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

bool ProcessAlive(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

int RemoveStaleTemps(const std::filesystem::path& folder, std::string_view tag,
                     std::string_view baseName)
{
    const std::string marker = std::string(".").append(tag).append("-");
    int removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::size_t at = name.rfind(marker);
        if (at == std::string::npos || at == 0)
            continue;
        if (!baseName.empty() && std::string_view(name).substr(0, at) != baseName)
            continue;
        const pid_t pid = PidOfSuffix(std::string_view(name).substr(at + marker.size()));
        if (pid == 0 || ProcessAlive(pid))
            continue;
        std::error_code removeError;
        if (it->is_regular_file(removeError) && std::filesystem::remove(it->path(), removeError))
            ++removed;
    }
    return removed;
}

CReplacingFile::CReplacingFile(std::filesystem::path target) : m_target(std::move(target)) {}

CReplacingFile::~CReplacingFile()
{
    if (m_stream)
        std::fclose(m_stream);
    std::error_code ec;
    if (!m_committed && !m_temp.empty())
        std::filesystem::remove(m_temp, ec);
    if (!m_previous.empty())
        std::filesystem::remove(m_previous, ec);
}

bool CReplacingFile::Fail(int error)
{
    if (m_error.empty())
        m_error = m_target.string() + ": " + std::strerror(error);
    return false;
}

bool CReplacingFile::Open()
{
    m_temp = UniqueTempPath(m_target, kTag);
    m_stream = std::fopen(m_temp.c_str(), "wb");
    if (!m_stream) {
        const int error = errno;
        m_temp.clear();
        return Fail(error);
    }
    return true;
}

bool CReplacingFile::NoteWriteErrors()
{
    if (m_stream && std::ferror(m_stream) && m_error.empty())
        Fail(errno != 0 ? errno : EIO);
    return m_error.empty();
}

bool CReplacingFile::Close()
{
    if (!m_stream)
        return m_error.empty() ? Fail(EBADF) : false;
    NoteWriteErrors();
    if (std::fflush(m_stream) != 0)
        Fail(errno);
    if (::fsync(::fileno(m_stream)) != 0)
        Fail(errno);
    if (std::fclose(m_stream) != 0)
        Fail(errno);
    m_stream = nullptr;
    return m_error.empty();
}

bool CReplacingFile::Commit()
{
    if (m_stream || m_temp.empty() || !m_error.empty())
        return m_error.empty() ? Fail(EBADF) : false;
    // A second name for the file being replaced; where the file system has
    // no hard links the rename simply frees it.
    const std::filesystem::path previous = UniqueTempPath(m_target, kTag);
    if (::link(m_target.c_str(), previous.c_str()) == 0)
        m_previous = previous;
    std::error_code ec;
    std::filesystem::rename(m_temp, m_target, ec);
    if (ec)
        return Fail(ec.value());
    m_committed = true;
    return true;
}

void CReplacingFile::SyncFolder() const
{
    SyncToDisk(m_target.has_parent_path() ? m_target.parent_path() : ".", true);
}

bool ReplaceFile(const std::filesystem::path& target, const std::function<void(std::FILE*)>& write,
                 std::string& error)
{
    CReplacingFile file(target);
    bool ok = file.Open();
    if (ok) {
        write(file.Stream());
        ok = file.NoteWriteErrors() && file.Close() && file.Commit();
    }
    if (!ok) {
        error = file.Error();
        return false;
    }
    file.SyncFolder();
    return true;
}

bool ReplaceFile(const std::filesystem::path& target, std::string_view bytes, std::string& error)
{
    return ReplaceFile(
        target, [bytes](std::FILE* stream) { std::fwrite(bytes.data(), 1, bytes.size(), stream); },
        error);
}

} // namespace common

