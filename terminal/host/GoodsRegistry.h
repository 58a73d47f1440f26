// CGoodsRegistry: every goods the host hands out, by full code and by
// numeric id: the market's goods and the external goods plug-ins register
// as data sources. It is the goods directory of service 100 and service 94.
#pragma once

#include "host/IMarketObjects.h"
#include "host/IPluginInterfaces.h"
#include "terminal/model/HostGoods.h"
#include "terminal/model/Market.h"

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace terminal {

class CFieldDictionary;

class CGoodsRegistry final : public host::IGoodsDirectory, public host::IGoodsById {
public:
    // market and dictionary must outlive the registry.
    CGoodsRegistry(const CMarket& market, const CFieldDictionary& dictionary);
    ~CGoodsRegistry();

    // host::IGoodsDirectory (full code in GBK; codes are ASCII)
    host::IGoodsInfo* FindGoods(const char* fullCode) override;
    // host::IGoodsById
    host::IGoodsInfo* GetGoods(int32_t id) override;

    CHostGoods* Find(const std::string& fullCode) const;
    std::size_t Count() const;

    // Makes the external goods <market tag><code> exist with its series from
    // the helper, or points an existing one at the new helper. False when the
    // code is empty or taken by a market goods.
    bool RegisterExternal(const std::string& code, const std::string& nameGbk,
                          host::IGoodsInfoExternalDataHelper* helper);
    // Cuts every external goods off its helper (the plug-in is going away).
    void DetachHelpers();

private:
    mutable std::shared_mutex m_mutex;
    const CFieldDictionary& m_dictionary;
    std::vector<std::unique_ptr<CHostGoods>> m_goods; // id = position + 1
    std::map<std::string, std::size_t> m_byCode;
};

} // namespace terminal
