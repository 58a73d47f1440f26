// The back-test settings file: JSON with the fields of a run's settings in
// the units the dialogs show (capital in 万, percents, indicator names,
// list texts, a board path). Reading applies the same rules, in the same
// order and with the same messages, as the main dialog; a bad file is
// refused with the field it concerns.
#pragma once

#include "engine/CalcSettings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace terminal::backtest {

// What the file names and only the host knows: indicator and goods ids,
// boards, the host directory. Texts are GBK.
class ISettingsResolver {
public:
    virtual ~ISettingsResolver() = default;
    virtual std::optional<int32_t> IndicatorId(const std::string& gbkName) = 0;
    virtual std::optional<int32_t> GoodsId(const std::string& fullCode) = 0;
    virtual bool BoardExists(const std::string& gbkPath) = 0;
    virtual std::string HostDirectory() = 0;
};

struct SSettingsFileResult {
    bool ok = false;
    std::string field;   // the field a refusal concerns, empty when ok
    std::string message; // UTF-8: "field "x": why", empty when ok
    SCalcSettings settings{};
    std::string boardPath; // GBK
    // The last day the run reads (yyyymmdd); 0: the market's last day.
    int32_t endDate = 0;
};

// Reads the JSON text (UTF-8).
SSettingsFileResult ReadSettingsText(const std::string& jsonText, ISettingsResolver& resolver);

// A settings file is a few KB; anything far larger is no settings file.
inline constexpr std::uintmax_t kMaxSettingsFileBytes = 4u << 20;

// Reads the file at path; a missing or unreadable file, a folder, a device
// and a file over kMaxSettingsFileBytes are refused as well.
SSettingsFileResult ReadSettingsFile(const std::string& path, ISettingsResolver& resolver);

// The settings as JSON text in the same form (UTF-8). targetIndexCode is the
// full code of the varying benchmark's target index (ignored in fixed mode).
// endDate 0 leaves the field out.
std::string WriteSettingsText(const SCalcSettings& settings, const std::string& boardPathGbk,
                              const std::string& targetIndexCode, int32_t endDate = 0);

} // namespace terminal::backtest
