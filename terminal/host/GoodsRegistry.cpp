// Goods lookup by code and id, and registration of external goods.
#include "terminal/host/GoodsRegistry.h"

#include "common/Text.h"

#include <cctype>
#include <cstring>
#include <mutex>

namespace terminal {

namespace {

// The four characters of a market tag in memory order; "AIDX" when the
// helper's tag is not four printable letters or digits.
std::string MarketTag(uint32_t tag)
{
    char text[4];
    std::memcpy(text, &tag, sizeof text);
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)) == 0)
            return "AIDX";
    // The length is passed because text has no terminating zero.
    return std::string(text, sizeof text);
}

} // namespace

// Gives each market goods an id one above its place in the list, so the first has index 0 and id
// 1. GetGoods depends on this, so entries must never be removed or reordered.
CGoodsRegistry::CGoodsRegistry(const CMarket& market, const CFieldDictionary& dictionary)
    : m_dictionary(dictionary)
{
    m_goods.reserve(market.goods.size() + 4);
    for (const auto& g : market.goods) {
        const int32_t id = static_cast<int32_t>(m_goods.size() + 1);
        // Stores the index before the push, when the size still equals the new entry's position.
        m_byCode[g->fullCode()] = m_goods.size();
        m_goods.push_back(std::make_unique<CHostGoods>(*g, id, dictionary));
    }
}

CGoodsRegistry::~CGoodsRegistry() = default;

host::IGoodsInfo* CGoodsRegistry::FindGoods(const char* fullCode)
{
    if (fullCode == nullptr)
        return nullptr;
    return Find(common::GbkToUtf8(fullCode));
}

host::IGoodsInfo* CGoodsRegistry::GetGoods(int32_t id)
{
    std::shared_lock lock(m_mutex);
    if (id <= 0 || static_cast<std::size_t>(id) > m_goods.size())
        return nullptr;
    // The pointer remains usable after the lock is dropped: goods are held by unique_ptr and are
    // not removed, so growth of the list does not move them.
    return m_goods[static_cast<std::size_t>(id) - 1].get();
}

CHostGoods* CGoodsRegistry::Find(const std::string& fullCode) const
{
    std::shared_lock lock(m_mutex);
    auto it = m_byCode.find(fullCode);
    return it == m_byCode.end() ? nullptr : m_goods[it->second].get();
}

std::size_t CGoodsRegistry::Count() const
{
    std::shared_lock lock(m_mutex);
    return m_goods.size();
}

bool CGoodsRegistry::RegisterExternal(const std::string& code, const std::string& nameGbk,
                                      host::IGoodsInfoExternalDataHelper* helper)
{
    if (code.empty() || helper == nullptr)
        return false;
    auto goods = std::make_unique<SGoods>();
    // The helper is called before the lock is taken, so its code does not run while the registry
    // is locked.
    goods->market = MarketTag(helper->GetMarketTag());
    goods->shortCode = code;
    goods->name = common::GbkToUtf8(nameGbk);
    goods->kind = EGoodsKind::Index;
    const std::string fullCode = goods->fullCode();

    // Exclusive, because the list and the code map change together; lookups share the lock.
    std::unique_lock lock(m_mutex);
    auto it = m_byCode.find(fullCode);
    if (it != m_byCode.end()) {
        CHostGoods& existing = *m_goods[it->second];
        // A code that belongs to the market's own goods is refused, so a plug-in cannot replace
        // their data.
        if (!existing.IsExternal())
            return false;
        // Registering an external code again keeps the object, id and first name and changes only
        // the helper. This is how goods cut off by DetachHelpers get a data source again.
        existing.SetHelper(helper);
        return true;
    }
    const int32_t id = static_cast<int32_t>(m_goods.size() + 1);
    m_byCode[fullCode] = m_goods.size();
    m_goods.push_back(std::make_unique<CHostGoods>(std::move(goods), id, m_dictionary, helper));
    return true;
}

void CGoodsRegistry::DetachHelpers()
{
    // A shared lock is enough for the list, which keeps its entries: detached goods can still be
    // found by code and id.
    std::shared_lock lock(m_mutex);
    for (auto& g : m_goods)
        if (g->IsExternal())
            g->SetHelper(nullptr);
}

} // namespace terminal
