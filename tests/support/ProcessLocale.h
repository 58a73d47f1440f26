// CProcessLocale: the whole process under one locale (setlocale(LC_ALL), as
// a GUI toolkit does at start) for one test, and back to the previous one
// after. A locale the machine lacks skips the test, except where CI=true:
// tools/setup.sh generates the locales the tests use, so there a missing one
// is a setup fault and fails the test.
//
//     testsupport::CProcessLocale comma(testsupport::kDecimalCommaLocale);
//     if (!comma.Ready())
//         return; // skipped, or failed under CI
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace testsupport {

// A decimal comma and a point for thousands: what the writers must not adopt.
inline constexpr const char* kDecimalCommaLocale = "de_DE.UTF-8";
// The users' own locale.
inline constexpr const char* kChineseLocale = "zh_CN.UTF-8";

class CProcessLocale {
public:
    explicit CProcessLocale(const char* name) : m_name(name)
    {
        const char* previous = std::setlocale(LC_ALL, nullptr);
        m_previous = previous ? previous : "C";
        m_set = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~CProcessLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    CProcessLocale(const CProcessLocale&) = delete;
    CProcessLocale& operator=(const CProcessLocale&) = delete;

    // True when the process runs under the locale; otherwise the test is
    // marked skipped (failed under CI=true) and should return.
    bool Ready() const
    {
        if (!m_set)
            ReportMissing(m_name);
        return m_set;
    }

    static bool OnCi()
    {
        const char* ci = std::getenv("CI");
        return ci && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
    }

private:
    static void ReportMissing(const std::string& name)
    {
        if (OnCi())
            GTEST_FAIL() << "the " << name << " locale is missing (tools/setup.sh generates it)";
        GTEST_SKIP() << "no " << name << " locale (tools/setup.sh generates it)";
    }

    std::string m_name;
    std::string m_previous;
    bool m_set = false;
};

} // namespace testsupport
