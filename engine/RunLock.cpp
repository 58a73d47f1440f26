// The run lock: flock(2) on a lock file that stays in place. flock belongs to
// the open file, so two runs in one process exclude each other as two
// processes do, and the lock goes with the process however it ends.
#include "engine/RunLock.h"

#include "common/FolderUtil.h"
#include "common/Text.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace engine {

namespace {

constexpr const char* kLockRelPath = "Quantor\\External\\backtest.lock";
constexpr auto kWaitPoll = std::chrono::milliseconds(50);

} // namespace

std::string RunLockPath(std::string_view hostDirGbk)
{
    std::string path(hostDirGbk);
    if (!path.empty() && common::FindLastSeparator(path) != path.size() - 1)
        path.push_back('\\');
    return path + kLockRelPath;
}

CRunLock::~CRunLock()
{
    Unlock();
}

CRunLock::EResult CRunLock::TryLock(std::string_view hostDirGbk)
{
    Unlock();
    m_error.clear();
    const std::string gbk = RunLockPath(hostDirGbk);
    common::CreateFolderOfPath(gbk);
    const std::string path = common::GbkPathToFs(gbk).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        m_error = "cannot open the lock file " + path + ": " + std::strerror(errno);
        return EResult::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return EResult::Busy;
        m_error = "cannot lock " + path + ": " + std::strerror(error);
        return EResult::Failed;
    }
    m_fd = fd;
    return EResult::Taken;
}

CRunLock::EResult CRunLock::Lock(std::string_view hostDirGbk, const std::atomic<uint8_t>* stop)
{
    for (;;) {
        const EResult result = TryLock(hostDirGbk);
        if (result != EResult::Busy)
            return result;
        if (stop && stop->load(std::memory_order_relaxed) != 0)
            return EResult::Stopped;
        std::this_thread::sleep_for(kWaitPoll);
    }
}

void CRunLock::Unlock()
{
    if (m_fd >= 0) {
        ::close(m_fd); // releases the lock
        m_fd = -1;
    }
}

} // namespace engine
