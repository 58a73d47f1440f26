// CFieldDictionary: the host's indicator table. Knows the terminal's 22
// stored indicators by name and the indicators plug-ins add as IArg objects,
// and computes an added indicator over one goods' reports.
#pragma once

#include "host/IFinance.h"
#include "terminal/model/Market.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace terminal {

class CFieldDictionary final : public host::IFieldDictionary {
public:
    // Ids handed out for added indicators start here, clear of the stored ones.
    static constexpr int32_t kFirstAddedId = 1000;

    CFieldDictionary();

    int32_t AddArg(host::IArg* arg) override;
    void RemoveArg(int32_t id) override;
    int32_t IdOfName(const char* name, int32_t* id) override;

    static bool IsStoredIndicator(int32_t id)
    {
        return id >= kFirstIndicatorId && id < kFirstIndicatorId + kIndicatorCount;
    }
    bool HasAddedArg(int32_t id) const;
    // Drops every added indicator (their providers are about to go away).
    void ClearAddedArgs();

    // Runs the added indicator id over the reports: one value per report.
    // False when id is not an added indicator; a refused calculation gives
    // zeros.
    bool ComputeAdded(int32_t id, std::span<const SReport> reports,
                      std::vector<float>& out) const;

private:
    std::vector<std::string> m_storedNamesGbk;
    mutable std::mutex m_mutex;
    std::map<int32_t, host::IArg*> m_added;
    int32_t m_nextId = kFirstAddedId;
};

} // namespace terminal
