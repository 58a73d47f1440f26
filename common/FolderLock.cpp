// Locking a folder through its own descriptor.
#include "common/FolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace common {

CFolderLock::~CFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void CFolderLock::Unlock()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

CFolderLock::EResult CFolderLock::TryLock(const std::filesystem::path& folder, std::string& error)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            error = "cannot create the folder \"" + folder.string() + "\": " + ec.message();
            return EResult::Failed;
        }
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open the folder \"" + folder.string() + "\": " + std::strerror(errno);
        return EResult::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        error = busy ? "\"" + folder.string() + "\" is in use by another sweep or merge"
                     : "cannot lock the folder \"" + folder.string() + "\": " + std::strerror(errno);
        ::close(fd);
        return busy ? EResult::Busy : EResult::Failed;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    return EResult::Locked;
}

} // namespace common
