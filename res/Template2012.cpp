// Template 2012: the statement replay page ("交割单回测"), a child page of
// the main dialog shown over its panels when the run-kind strip's third tab
// is chosen: the statement file, the starting cash, the account's
// commission, and the run.
#include "res/Templates.h"

namespace res {
namespace {

constexpr uint32_t kVis = kWsVisible;
constexpr uint32_t kTab = kWsVisible | kWsTabStop;

constexpr SDlgItemTemplate kItems[] = {
    {EItemKind::Label, kIdStatic, kVis, "把券商导出的交割单（历史成交）在行情上逐日重放：账户的真实表现，并逐笔核对费用。", 10, 8, 430, 9},
    {EItemKind::Label, kIdStatic, kVis, "交割单文件：", 10, 31, 60, 8},
    {EItemKind::Edit, 2301, kTab, "", 80, 27, 300, 14},
    {EItemKind::Button, 2302, kTab, "浏览...", 388, 27, 44, 14},
    {EItemKind::Label, kIdStatic, kVis, "期初资金(元)：", 10, 55, 66, 8},
    {EItemKind::Edit, 2303, kTab | kEsRight, "0", 80, 51, 70, 14},
    {EItemKind::Label, kIdStatic, kVis, "（交割单里没有最初的银行转证券时填写）", 158, 55, 190, 8},
    {EItemKind::Check, 2306, kTab, "核对佣金：", 10, 77, 56, 12},
    {EItemKind::Label, kIdStatic, kVis, "费率(%)：", 80, 79, 40, 8},
    {EItemKind::Edit, 2304, kTab | kEsRight, "0.025", 120, 75, 40, 14},
    {EItemKind::Label, kIdStatic, kVis, "最低(元)：", 175, 79, 44, 8},
    {EItemKind::Edit, 2305, kTab | kEsRight, "5", 220, 75, 30, 14},
    {EItemKind::Label, kIdStatic, kVis, "（印花税和过户费按规则表核对）", 258, 79, 150, 8},
    {EItemKind::Button, 2307, kTab, "开始回放", 10, 100, 60, 14},
    {EItemKind::Label, 2308, kVis, "", 80, 103, 420, 9},
};

} // namespace

extern const SDlgTemplate kTemplate2012 = {
    "",
    kWsChild,
    "宋体",
    9,
    0, 0, 651, 560,
    kItems,
    static_cast<int32_t>(sizeof(kItems) / sizeof(kItems[0])),
};

} // namespace res
