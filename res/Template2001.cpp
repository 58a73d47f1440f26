// Template 2001: the fixed benchmark page ("固定基准"), a child page of the
// main dialog's allocation panel.
#include "res/Templates.h"

namespace res {
namespace {

constexpr uint32_t kVis = kWsVisible;
constexpr uint32_t kTab = kWsVisible | kWsTabStop;

constexpr SDlgItemTemplate kItems[] = {
    {EItemKind::Label, kIdStatic, kVis, "基准权益资产：", 10, 31, 57, 8},
    {EItemKind::Edit, 2085, kTab | kEsRight, "", 73, 26, 32, 14},
    {EItemKind::Label, kIdStatic, kVis, "%", 109, 31, 8, 8},
    {EItemKind::Label, kIdStatic, kVis, "权益资产分为", 126, 31, 49, 8},
    {EItemKind::Edit, 2086, kTab | kEsRight, "", 178, 26, 32, 14},
    {EItemKind::Label, kIdStatic, kVis, "仓", 214, 31, 9, 8},
    {EItemKind::Label, kIdStatic, kVis, "基准固收资产：", 10, 55, 57, 8},
    {EItemKind::Edit, 2087, kTab | kEsRight | kEsReadOnly, "", 73, 51, 32, 14},
    {EItemKind::Label, kIdStatic, kVis, "%", 109, 55, 8, 8},
    {EItemKind::Label, kIdStatic, kVis, "（自动计算：100%- 基准权益资产)", 122, 55, 125, 8},
};

} // namespace

extern const SDlgTemplate kTemplate2001 = {
    "",
    kWsChild,
    "宋体",
    9,
    0, 0, 450, 99,
    kItems,
    static_cast<int32_t>(sizeof(kItems) / sizeof(kItems[0])),
};

} // namespace res
