// CCsvHeaderAliases: the layouts of common exports read as the import's own.
// A built-in table names the usual Chinese and English headers of each
// column (日期, 开盘, 收盘, 成交量, 代码, ...); a folder's mapping file adds the
// user's own (file,column,header rows). Codes in the forms "sz000001",
// "000001.XSHE" or "000001" beside an exchange column become export codes
// ("000001.SZ"), and dates written "2024/1/2" become "2024-01-02".
#pragma once

#include "terminal/import/CsvReader.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace terminal {

class CCsvHeaderAliases {
public:
    // The mapping file an import folder may hold.
    static constexpr const char* kMappingFile = "columns.csv";

    // Reads the mapping file at path: a header "file,column,header", then a
    // row per alias, e.g. "daily.csv,close,收盘价(元)" ("*" for every file).
    // False with error ("<file>:<line>: reason") for a bad file or row.
    bool LoadMapping(const std::filesystem::path& path, std::string& error);

    // Gives the reader of the import file at path (DIR/daily.csv; the files
    // of DIR/daily/ count as daily.csv) the aliases of its columns and the
    // filter of its codes and dates.
    void Apply(CCsvReader& reader, const std::filesystem::path& path) const;

    // "sz000001", "SZ000001", "000001.XSHE" -> "000001.SZ"; "000001" with
    // exchange "SZ", "SZSE", "深圳", "深交所" or "深" -> "000001.SZ" (and the
    // Shanghai forms likewise). Any other text is returned as it is.
    static std::string ExportCode(const std::string& code, const std::string& exchange);
    // "2024/1/2" or "2024.01.02" -> "2024-01-02"; other text as it is.
    static std::string DashedDate(const std::string& date);

private:
    struct SMapping {
        std::string file; // "*": every file
        std::string column;
        std::string header;
    };
    std::vector<SMapping> m_mapping;
};

} // namespace terminal
