// Name history records: GBK names cut to whole characters, newest first.
#include "terminal/model/NameHistory.h"

#include "common/Text.h"

#include <algorithm>
#include <cstring>

namespace terminal {

namespace {

// Longest prefix of the GBK text of at most limit bytes that ends on a
// character boundary.
std::size_t GbkPrefix(const std::string& gbk, std::size_t limit)
{
    std::size_t i = 0;
    while (i < gbk.size()) {
        const std::size_t len = static_cast<unsigned char>(gbk[i]) >= 0x81 ? 2 : 1;
        if (i + len > limit)
            break;
        i += len;
    }
    return std::min(i, gbk.size());
}

} // namespace

CNameHistory::CNameHistory(const std::vector<SNameChange>& changes)
{
    std::vector<SNameChange> sorted = changes;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SNameChange& a, const SNameChange& b) { return a.date > b.date; });
    for (const SNameChange& c : sorted) {
        host::SNameHistoryItem item{};
        item.nDate = c.date;
        const std::string gbk = common::Utf8ToGbk(c.name);
        const std::size_t n = GbkPrefix(gbk, sizeof item.szName - 1);
        std::memcpy(item.szName, gbk.data(), n);
        m_items.push_back(item);
    }
}

const host::SNameHistoryItem* CNameHistory::GetAt(int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
        return nullptr;
    return &m_items[static_cast<std::size_t>(index)];
}

} // namespace terminal
