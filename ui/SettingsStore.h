// CSettingsStore: the last run's settings in the host's configuration store
// (section "AtvIdx900001"): the start date, the board path and the two
// record blobs, written before each run and read when the main dialog opens.
#pragma once

#include "engine/CalcSettings.h"
#include "host/IConfigStore.h"
#include "host/IFinance.h"
#include "host/IMarketObjects.h"

#include <cstdint>
#include <string>

// What a load found; each part only when its key was there and sound.
struct SStoredSettings {
    bool hasBeginDate = false;
    int32_t beginDate = 0;
    bool hasBoardPath = false;
    std::string boardPath; // GBK
    bool hasConfigure = false;
    SCalcConfigure configure{};
    bool hasCondition = false;
    SCalcCondition condition{};
    // The more technical conditions, stored under their own key.
    bool hasMore = false;
    SMoreConditions more{};
    // The A-share mode ("A股实盘规则"), under its own key as well.
    bool hasAshare = false;
    SAshareRules ashare{};
};

class CSettingsStore {
public:
    static constexpr const char* kSection = "AtvIdx900001";
    static constexpr const char* kKeyBeginDate = "BeginDate";
    static constexpr const char* kKeyBoard = "CalcBoard";
    static constexpr const char* kKeyConfigure = "Configure";
    static constexpr const char* kKeyCondition = "Condition";
    // Beside the two records, which keep their layouts: a store written
    // before it existed reads as before.
    static constexpr const char* kKeyMoreConditions = "MoreConditions";
    static constexpr const char* kKeyAshareRules = "AshareRules";

    // store may be null (nothing is saved or loaded).
    explicit CSettingsStore(host::IConfigStore* store) : m_pStore(store) {}

    // Writes the date, the board path (when there is a board) and both
    // blobs; silent when the store or the section is missing. The more
    // technical conditions are written when set, and cleared when unset
    // over a stored set, so a store that never had them stays as it was;
    // the A-share mode's record likewise.
    void Save(const SCalcSettings& settings, host::IBoard* board);
    // Reads each key on its own. A condition blob with codes outside their
    // ranges is damaged and left out, and so are more conditions of another
    // size or version or that the rules refuse; the rows' indicator ids are looked up
    // by name in the dictionary (0 when unknown or without a dictionary).
    SStoredSettings Load(host::IFieldDictionary* dictionary);

    // "group\...\board" from the top of the board tree (GBK).
    static std::string BoardPath(host::IBoard* board);
    // Whether a stored condition can be shown: row count 1..3 and every
    // method, period and rebalancing code in its range.
    static bool IsSoundCondition(const SCalcCondition& condition);

private:
    host::IConfigStore* m_pStore;
};
