// Where an output first parts from the one it must equal, said so that a
// failed golden comparison shows the record or line and its field instead of
// two long strings or two checksums:
//   EXPECT_PRED_FORMAT2(testsupport::SameLines, expected, actual);      // CSV/TSV text
//   EXPECT_PRED_FORMAT2(testsupport::SameIndexFile, expected, actual);  // SYieldItem records
// FirstLineDifference/FirstIndexDifference give the same text, empty when
// the two are equal.
#pragma once

#include "index/YieldItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

namespace detail {

inline std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// In quotes, a carriage return or tab shown as \r or \t.
inline std::string Quoted(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '\r' ? "\\r" : c == '\t' ? "\\t" : std::string(1, c);
    return quoted + "\"";
}

} // namespace detail

// "line 3, field 2 (权益): expected "1.00", got "1.01"": lines split at '\n',
// fields at separator; the expected text's first line names the fields.
// Empty when the texts are equal.
inline std::string FirstLineDifference(std::string_view expected, std::string_view actual,
                                       char separator = ',')
{
    if (expected == actual)
        return {};
    const std::vector<std::string_view> want = detail::Split(expected, '\n');
    const std::vector<std::string_view> got = detail::Split(actual, '\n');
    const std::vector<std::string_view> names =
        want.empty() ? std::vector<std::string_view>{} : detail::Split(want.front(), separator);
    for (std::size_t line = 0; line < want.size() || line < got.size(); ++line) {
        const std::string at = "line " + std::to_string(line + 1);
        if (line >= got.size())
            return at + ": missing (expected " + detail::Quoted(want[line]) + ")";
        if (line >= want.size())
            return at + ": not expected (got " + detail::Quoted(got[line]) + ")";
        if (want[line] == got[line])
            continue;
        const std::vector<std::string_view> a = detail::Split(want[line], separator);
        const std::vector<std::string_view> b = detail::Split(got[line], separator);
        for (std::size_t field = 0; field < a.size() || field < b.size(); ++field) {
            const std::string_view x = field < a.size() ? a[field] : "(none)";
            const std::string_view y = field < b.size() ? b[field] : "(none)";
            if (field < a.size() && field < b.size() && x == y)
                continue;
            std::string text = at + ", field " + std::to_string(field + 1);
            if (line > 0 && field < names.size())
                text += " (" + std::string(names[field]) + ")";
            return text + ": expected " + detail::Quoted(x) + ", got " + detail::Quoted(y);
        }
        // Only the line ends differ (a '\r').
        return at + ": expected " + detail::Quoted(want[line]) + ", got " + detail::Quoted(got[line]);
    }
    return {};
}

// "record 12 (20150119), field dEquity: expected 1234.5, got 1234.75": the
// index file's records as SYieldItem; a length that is no whole number of
// records or a record count that differs is said as such. Empty when equal.
inline std::string FirstIndexDifference(std::string_view expected, std::string_view actual)
{
    if (expected == actual)
        return {};
    struct SField {
        const char* name;
        std::size_t offset;
        char kind; // 'i' int32, 'd' double, 'f' float
    };
    static constexpr SField kFields[] = {
        {"nDate", offsetof(SYieldItem, nDate), 'i'},
        {"nReserved", offsetof(SYieldItem, nReserved), 'i'},
        {"dEquity", offsetof(SYieldItem, dEquity), 'd'},
        {"dFixIncome", offsetof(SYieldItem, dFixIncome), 'd'},
        {"fOpen", offsetof(SYieldItem, fOpen), 'f'},
        {"fHigh", offsetof(SYieldItem, fHigh), 'f'},
        {"fLow", offsetof(SYieldItem, fLow), 'f'},
        {"fClose", offsetof(SYieldItem, fClose), 'f'},
    };
    constexpr std::size_t kSize = sizeof(SYieldItem);
    auto value = [](const char* record, const SField& field) {
        char text[64];
        if (field.kind == 'i') {
            int32_t v;
            std::memcpy(&v, record + field.offset, sizeof v);
            std::snprintf(text, sizeof text, "%d", v);
        } else if (field.kind == 'd') {
            double v;
            std::memcpy(&v, record + field.offset, sizeof v);
            std::snprintf(text, sizeof text, "%.17g", v);
        } else {
            float v;
            std::memcpy(&v, record + field.offset, sizeof v);
            std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
        }
        return std::string(text);
    };
    for (std::string_view bytes : {expected, actual})
        if (bytes.size() % kSize != 0)
            return std::string(bytes == expected ? "expected" : "actual") + " is " +
                   std::to_string(bytes.size()) + " bytes, no whole number of " +
                   std::to_string(kSize) + "-byte records";
    const std::size_t count = std::min(expected.size(), actual.size()) / kSize;
    for (std::size_t r = 0; r < count; ++r) {
        const char* a = expected.data() + r * kSize;
        const char* b = actual.data() + r * kSize;
        if (std::memcmp(a, b, kSize) == 0)
            continue;
        for (const SField& field : kFields) {
            const std::size_t width = field.kind == 'd' ? 8 : 4;
            if (std::memcmp(a + field.offset, b + field.offset, width) == 0)
                continue;
            return "record " + std::to_string(r) + " (" + value(a, kFields[0]) + "), field " +
                   field.name + ": expected " + value(a, field) + ", got " + value(b, field);
        }
        return "record " + std::to_string(r) + ": padding bytes differ";
    }
    return "expected " + std::to_string(expected.size() / kSize) + " records, got " +
           std::to_string(actual.size() / kSize) + "; the first " + std::to_string(count) +
           " are equal";
}

// A golden checksum has no bytes to compare with; the outputs of a build
// that passed have. With VELTRUM_GOLDEN_DIR set, KeepGolden stores the bytes
// of a matching output under name there, and KeptGolden gives them back to a
// later run (another build) whose checksum failed. Unset: nothing is kept.
inline std::filesystem::path GoldenPath(const std::string& name)
{
    const char* dir = std::getenv("VELTRUM_GOLDEN_DIR");
    return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir) / name : std::filesystem::path();
}

inline void KeepGolden(const std::string& name, std::string_view bytes)
{
    const std::filesystem::path path = GoldenPath(name);
    std::error_code ec;
    if (path.empty() || std::filesystem::exists(path, ec))
        return;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::optional<std::string> KeptGolden(const std::string& name)
{
    const std::filesystem::path path = GoldenPath(name);
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Why an output whose checksum failed differs from the kept one, or (no
// VELTRUM_GOLDEN_DIR) how to get one to compare with. firstDifference:
// FirstCsvLineDifference or FirstIndexDifference.
inline std::string ExplainGoldenFailure(const std::string& name, std::string_view bytes,
                                        std::string (*firstDifference)(std::string_view,
                                                                       std::string_view))
{
    if (GoldenPath(name).empty())
        return "to see the first differing record or line: run the test with VELTRUM_GOLDEN_DIR=DIR "
               "on a build that passes, then here with the same DIR";
    const std::optional<std::string> kept = KeptGolden(name);
    if (!kept)
        return name + ": nothing kept in " + GoldenPath(name).string();
    const std::string where = firstDifference(*kept, bytes);
    return name + (where.empty() ? ": equal to the kept one" : ": differs from the kept one at " + where);
}

inline std::string FirstCsvLineDifference(std::string_view expected, std::string_view actual)
{
    return FirstLineDifference(expected, actual, ',');
}

// Predicate formatters for EXPECT_PRED_FORMAT2.
inline ::testing::AssertionResult SameLines(const char* expectedExpr, const char* actualExpr,
                                            std::string_view expected, std::string_view actual)
{
    const std::string where = FirstLineDifference(expected, actual);
    if (where.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actualExpr << " differs from " << expectedExpr << " at "
                                         << where;
}

inline ::testing::AssertionResult SameIndexFile(const char* expectedExpr, const char* actualExpr,
                                                std::string_view expected, std::string_view actual)
{
    const std::string where = FirstIndexDifference(expected, actual);
    if (where.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actualExpr << " differs from " << expectedExpr << " at "
                                         << where;
}

} // namespace testsupport
