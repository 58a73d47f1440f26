// CTempFolder: a folder of a test's own under the test temporary folder,
// made anew (unique, so that parallel runs of a suite never share one) and
// removed with everything in it when the object goes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

class CTempFolder {
public:
    explicit CTempFolder(const std::string& prefix = "veltrum")
    {
        std::string templ = ::testing::TempDir() + prefix + "-XXXXXX";
        if (mkdtemp(templ.data()))
            m_path = templ;
        EXPECT_FALSE(m_path.empty()) << "no temporary folder under " << ::testing::TempDir();
    }
    ~CTempFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }

    // A file of these bytes in the folder; its path.
    std::filesystem::path Write(const std::filesystem::path& name, const std::string& bytes) const
    {
        const std::filesystem::path file = m_path / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

private:
    std::filesystem::path m_path;
};

} // namespace testsupport
