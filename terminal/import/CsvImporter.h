// CCsvImporter: reads a market from a folder of CSV files (goods list, daily
// bars, name changes, financial reports, boards, index-board histories and
// corporate actions;
// the layouts are in docs/csv-import.md). A bad file or row fails the whole
// import with the file, line and reason; nothing is kept from a failed one.
#pragma once

#include "terminal/model/Market.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace terminal {

class CCsvImporter {
public:
    static constexpr const char* kGoodsFile = "goods.csv";
    static constexpr const char* kDailyFile = "daily.csv";
    static constexpr const char* kDailyFolder = "daily";
    static constexpr const char* kNameChangeFile = "namechange.csv";
    static constexpr const char* kReportsFile = "reports.csv";
    static constexpr const char* kBoardsFile = "boards.csv";
    static constexpr const char* kBoardHistoryFile = "board_history.csv";
    static constexpr const char* kActionsFile = "actions.csv";

    // Receives a line per file read.
    using FProgress = std::function<void(const std::string&)>;

    // The market in folder, or null with error set.
    static std::unique_ptr<CMarket> Import(const std::filesystem::path& folder, std::string& error,
                                           const FProgress& progress = {});

    // "600000.SH" -> "SHHQ600000", "000001.SZ" -> "SZHQ000001",
    // "B00001.BR" -> "BR01B00001"; a full code ("SHHQ600000") is kept.
    // Empty when the code has neither form.
    static std::string FullCode(const std::string& code);
};

} // namespace terminal
