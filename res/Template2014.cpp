// Template 2014: "A股实盘规则", opened with "规则…" on the equity page: the
// broker's commission and its minimum per order, the fill price, and
// whether rights issues are taken up.
#include "res/Templates.h"

namespace res {
namespace {

constexpr uint32_t kVis = kWsVisible;
constexpr uint32_t kTab = kWsVisible | kWsTabStop;

constexpr SDlgItemTemplate kItems[] = {
    {EItemKind::Label, kIdStatic, kVis, "佣金费率：万分之", 12, 12, 66, 8},
    {EItemKind::Edit, 3201, kTab | kEsRight, "2.5", 80, 10, 36, 14},
    {EItemKind::Label, kIdStatic, kVis, "（不超过千分之三）", 120, 12, 80, 8},
    {EItemKind::Label, kIdStatic, kVis, "每笔最低佣金：", 12, 32, 66, 8},
    {EItemKind::Edit, 3202, kTab | kEsRight, "5", 80, 30, 36, 14},
    {EItemKind::Label, kIdStatic, kVis, "元", 120, 32, 12, 8},
    {EItemKind::Label, kIdStatic, kVis, "成交价：", 12, 52, 66, 8},
    {EItemKind::Combo, 3203, kTab, "", 80, 50, 90, 60},
    {EItemKind::Check, 3204, kTab, "参与配股", 12, 70, 80, 10},
    {EItemKind::Label, kIdStatic, kVis, "印花税、过户费、涨跌停、交易单位和 T+1 按成交日的规则表。", 12, 90, 240, 8},
    {EItemKind::Button, 1, kTab | kBsDefault, "确定", 150, 108, 50, 14},
    {EItemKind::Button, 2, kTab, "取消", 206, 108, 50, 14},
};

} // namespace

extern const SDlgTemplate kTemplate2014 = {
    "A股实盘规则",
    kWsPopup | kWsCaption | kWsSysMenu,
    "宋体",
    9,
    0, 0, 266, 130,
    kItems,
    static_cast<int32_t>(sizeof(kItems) / sizeof(kItems[0])),
};

} // namespace res
