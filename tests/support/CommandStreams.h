// Helpers for tests that run commands in process: a stream whose text is read
// back, a file's bytes, and the module the build made.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace support {

// A temporary stream standing in for a command's stdout or stderr.
class CCapture {
public:
    CCapture() : m_file(std::tmpfile()) {}
    ~CCapture() { std::fclose(m_file); }
    CCapture(const CCapture&) = delete;
    CCapture& operator=(const CCapture&) = delete;
    std::FILE* File() { return m_file; }
    std::string Text()
    {
        std::fflush(m_file);
        std::rewind(m_file);
        std::string text;
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            text.append(buffer, n);
        return text;
    }

private:
    std::FILE* m_file;
};

// Every byte of a file; empty when it cannot be read.
inline std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The module of the build the tests run from (VELTRUM_BUILD_DIR).
inline std::string BuiltModulePath()
{
    const char* dir = std::getenv("VELTRUM_BUILD_DIR");
    return std::string(dir ? dir : ".") + "/plugin/veltrum.so";
}

} // namespace support
