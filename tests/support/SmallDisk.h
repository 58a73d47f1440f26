// CSmallDisk: a small tmpfs mounted over a folder for one test, to see what
// a full disk does. Mounting needs root; where it is refused, Mounted() is
// false and the test skips. FillUpTo leaves only the given bytes free.
#pragma once

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/statvfs.h>

namespace testsupport {

class CSmallDisk {
public:
    CSmallDisk(const std::filesystem::path& where, std::size_t bytes) : m_where(where)
    {
        std::filesystem::create_directories(where);
        const std::string options = "size=" + std::to_string(bytes);
        m_mounted = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~CSmallDisk()
    {
        if (m_mounted)
            ::umount2(m_where.c_str(), MNT_DETACH);
    }
    CSmallDisk(const CSmallDisk&) = delete;
    CSmallDisk& operator=(const CSmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }

    // Writes a filler file until no more than freeBytes are left.
    void FillUpTo(std::size_t freeBytes) const
    {
        struct statvfs fs {};
        if (::statvfs(m_where.c_str(), &fs) != 0)
            return;
        const std::size_t available = static_cast<std::size_t>(fs.f_bavail) * fs.f_frsize;
        if (available <= freeBytes)
            return;
        std::FILE* filler = std::fopen((m_where / "filler").c_str(), "wb");
        if (!filler)
            return;
        const std::vector<char> block(available - freeBytes, 'f');
        std::fwrite(block.data(), 1, block.size(), filler);
        std::fclose(filler);
    }

private:
    std::filesystem::path m_where;
    bool m_mounted = false;
};

} // namespace testsupport
