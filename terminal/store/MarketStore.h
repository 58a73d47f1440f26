// The market store: one SQLite file per market holding goods, their day bars
// and reports as compact little-endian column blobs, name histories, the
// board tree and index-board constituent histories.
#pragma once

#include "terminal/model/Market.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace terminal {

class CMarketStore {
public:
    static constexpr int kSchemaVersion = 1;
    static constexpr const char* kDefaultMarket = "sample";
    // A save goes to "<store>.saving-<pid>-<n>" first.
    static constexpr const char* kSavingTag = "saving";

    // Writes the market in one transaction to a temporary file next to path
    // and renames it over path, so a failed save leaves the previous store
    // as it was. Creates missing parent folders. Removes the temporary files
    // of saves whose process is gone from the folder first.
    static bool Save(const CMarket& market, const std::filesystem::path& path,
                     std::string& error);

    // Replaces out with the stored market. On failure out is untouched and
    // error names the file and the reason.
    static bool Load(const std::filesystem::path& path, CMarket& out, std::string& error);

    // Load for a run: the same market, with its bars and reports mapped from
    // the column cache beside the store (CColumnCache) instead of copied, so
    // only the columns a run reads come into memory. Makes the cache (from
    // a whole load) when it is missing or the store changed since.
    static bool Open(const std::filesystem::path& path, CMarket& out, std::string& error);

    // Market names become file names: letters, digits, '_', '-' and inner
    // '.', at most 64 characters.
    static bool IsValidMarketName(std::string_view name);
    // <home>/markets/<name>.db
    static std::filesystem::path PathFor(const std::filesystem::path& home, std::string_view name);

private:
    static bool Read(const std::filesystem::path& path, CMarket& out, bool withColumns,
                     std::string& error);
};

} // namespace terminal
