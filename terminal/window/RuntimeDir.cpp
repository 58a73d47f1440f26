// The per-user runtime folder for batch starts.
#include "terminal/window/RuntimeDir.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace terminal {

void EnsureRuntimeDir()
{
    const char* current = std::getenv("XDG_RUNTIME_DIR");
    if (current != nullptr && *current != '\0')
        return;
    const std::string dir = "/tmp/runtime-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    // Only a folder of our own that nobody else can enter will do; otherwise
    // Qt's own fallback (and its warning) stays.
    struct stat info {};
    if (::lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
        (info.st_mode & 0077) == 0)
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 0);
}

} // namespace terminal
