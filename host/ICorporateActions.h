// ICorporateActionService: an optional host service that lists a stock's
// corporate actions (除权除息) by ex-date: cash dividends, bonus (送股) and
// capitalisation (转增) shares and rights issues (配股). A host without it
// knows no actions; the module then treats every stock as having none.
#pragma once

#include "host/IGoodsInfo.h"

#include <cstdint>

namespace host {

// One action of a stock on its ex-date. Amounts are per share held on the
// day before the ex-date.
struct SCorporateActionItem {
    int32_t exDate = 0;          // 除权除息日, yyyymmdd
    int32_t payDate = 0;         // 派息日 of the cash dividend; 0: not known (the ex-date)
    double cashPerShare = 0;     // cash dividend, before tax (yuan)
    double bonusPerShare = 0;    // 送股
    double transferPerShare = 0; // 转增
    double rightsPerShare = 0;   // 配股 offered
    double rightsPrice = 0;      // 配股价 (yuan), with rightsPerShare
};

class ICorporateActionService {
public:
    // The goods' actions in rising ex-date order, held by the host while its
    // market lasts; *out is null and the count 0 when it has none (or the
    // goods is not the host's). Safe to call from several threads at once.
    virtual int32_t GetActions(IGoodsInfo* goods, const SCorporateActionItem** out) = 0;

protected:
    ~ICorporateActionService() = default;
};

} // namespace host
