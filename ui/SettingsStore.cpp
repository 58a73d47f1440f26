// Saving and loading the last run's settings through the host's
// configuration store.
#include "ui/SettingsStore.h"

#include "engine/AshareRules.h"
#include "engine/MoreConditions.h"

#include <cstring>

namespace {

// The mode's record when on; when off over a stored record, a cleared one,
// so that a store that never had it stays as it was.
void SaveAshareRules(host::IConfigSection* section, const SAshareRules& rules)
{
    const bool on = engine::AshareRulesOn(rules);
    bool stored = false;
    if (!on) {
        int32_t size = 0;
        const void* data = nullptr;
        stored = section->ReadBinary(CSettingsStore::kKeyAshareRules, &size, &data);
        if (data != nullptr)
            section->FreeBinary(data);
    }
    const SAshareRules none{};
    if (on || stored)
        section->WriteBinary(CSettingsStore::kKeyAshareRules, static_cast<int32_t>(sizeof(SAshareRules)),
                             on ? &rules : &none);
}

// A record of another size or version, or that the rules refuse, is left out.
void LoadAshareRules(host::IConfigSection* section, SStoredSettings& out)
{
    int32_t size = 0;
    const void* data = nullptr;
    if (!section->ReadBinary(CSettingsStore::kKeyAshareRules, &size, &data))
        return;
    SAshareRules rules{};
    if (data != nullptr && size == static_cast<int32_t>(sizeof(SAshareRules)))
        std::memcpy(&rules, data, sizeof rules);
    if (data != nullptr)
        section->FreeBinary(data);
    if (rules.version == kAshareRulesVersion && engine::AshareRulesOn(rules) &&
        engine::CheckAshareRules(rules).ok) {
        out.ashare = rules;
        out.hasAshare = true;
    }
}

} // namespace

void CSettingsStore::Save(const SCalcSettings& settings, host::IBoard* board)
{
    if (m_pStore == nullptr)
        return;
    host::IConfigSection* section = m_pStore->OpenSection(kSection);
    if (section == nullptr)
        return;
    section->WriteInt(kKeyBeginDate, settings.beginDate);
    if (board != nullptr)
        section->WriteString(kKeyBoard, BoardPath(board).c_str());
    section->WriteBinary(kKeyConfigure, static_cast<int32_t>(sizeof(SCalcConfigure)),
                         &settings.configure);
    section->WriteBinary(kKeyCondition, static_cast<int32_t>(sizeof(SCalcCondition)),
                         &settings.condition);
    const SMoreConditions none{};
    bool stored = false;
    if (!engine::HasMoreConditions(settings.more)) {
        int32_t size = 0;
        const void* data = nullptr;
        stored = section->ReadBinary(kKeyMoreConditions, &size, &data);
        if (data != nullptr)
            section->FreeBinary(data);
    }
    if (engine::HasMoreConditions(settings.more) || stored)
        section->WriteBinary(kKeyMoreConditions, static_cast<int32_t>(sizeof(SMoreConditions)),
                             engine::HasMoreConditions(settings.more) ? &settings.more : &none);
    SaveAshareRules(section, settings.ashare);
}

SStoredSettings CSettingsStore::Load(host::IFieldDictionary* dictionary)
{
    SStoredSettings out;
    if (m_pStore == nullptr)
        return out;
    host::IConfigSection* section = m_pStore->OpenSection(kSection);
    if (section == nullptr)
        return out;

    int32_t date = 0;
    if (section->ReadInt(kKeyBeginDate, &date)) {
        out.hasBeginDate = true;
        out.beginDate = date;
    }

    const char* path = nullptr;
    if (section->ReadString(kKeyBoard, &path)) {
        if (path != nullptr) {
            out.hasBoardPath = true;
            out.boardPath = path;
            section->FreeString(path);
        }
    }

    int32_t size = 0;
    const void* data = nullptr;
    if (section->ReadBinary(kKeyConfigure, &size, &data)) {
        if (data != nullptr && size == static_cast<int32_t>(sizeof(SCalcConfigure))) {
            std::memcpy(&out.configure, data, sizeof(SCalcConfigure));
            out.hasConfigure = true;
        }
        if (data != nullptr)
            section->FreeBinary(data);
    }

    size = 0;
    data = nullptr;
    if (section->ReadBinary(kKeyCondition, &size, &data)) {
        SCalcCondition condition;
        std::memset(&condition, 0, sizeof(condition));
        bool copied = false;
        if (data != nullptr && size == static_cast<int32_t>(sizeof(SCalcCondition))) {
            std::memcpy(&condition, data, sizeof(SCalcCondition));
            copied = true;
        }
        if (data != nullptr)
            section->FreeBinary(data);
        // A damaged blob would make the rows be read past their array.
        if (copied && IsSoundCondition(condition)) {
            for (int32_t i = 0; i < condition.valueIndicatorCount; ++i) {
                SValueIndicatorItem& row = condition.valueIndicators[i];
                row.indicatorName[sizeof(row.indicatorName) - 1] = '\0';
                int32_t id = 0;
                if (dictionary == nullptr || !dictionary->IdOfName(row.indicatorName, &id))
                    id = 0;
                row.indicatorId = id;
            }
            condition.holdingsReportPath[sizeof(condition.holdingsReportPath) - 1] = '\0';
            out.condition = condition;
            out.hasCondition = true;
        }
    }

    size = 0;
    data = nullptr;
    if (section->ReadBinary(kKeyMoreConditions, &size, &data)) {
        SMoreConditions more{};
        if (data != nullptr && size == static_cast<int32_t>(sizeof(SMoreConditions)))
            std::memcpy(&more, data, sizeof more);
        if (data != nullptr)
            section->FreeBinary(data);
        if (engine::HasMoreConditions(more) && engine::CheckMoreConditions(more).ok) {
            out.more = more;
            out.hasMore = true;
        }
    }
    LoadAshareRules(section, out);
    return out;
}

std::string CSettingsStore::BoardPath(host::IBoard* board)
{
    if (board == nullptr)
        return {};
    std::string text;
    for (host::IBoardGroup* group = board->GetParentGroup(); group != nullptr;
         group = group->GetParent()) {
        const char* name = group->GetName();
        text = std::string(name != nullptr ? name : "") + "\\" + text;
    }
    const char* name = board->GetName();
    return text + (name != nullptr ? name : "");
}

bool CSettingsStore::IsSoundCondition(const SCalcCondition& c)
{
    if (c.valueIndicatorCount < 1 || c.valueIndicatorCount > kMaxValueIndicators)
        return false;
    if (c.selectMethod < kSelectValueOnly || c.selectMethod > kSelectValueThenTech)
        return false;
    if (c.switchPeriod < kPeriodDaily || c.switchPeriod > kPeriodCustom)
        return false;
    const uint8_t known = kRebalancePeriodic | kRebalanceSingle | kRebalanceTotal;
    if ((c.rebalanceFlags & ~known) != 0)
        return false;
    // Without periodic rebalancing the period is 0; with it one of the codes.
    if (c.rebalancePeriod > kPeriodCustom)
        return false;
    if ((c.rebalanceFlags & kRebalancePeriodic) && c.rebalancePeriod < kPeriodDaily)
        return false;
    return true;
}
