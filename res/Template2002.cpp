// Template 2002: the varying benchmark page ("变动基准") with its target
// index list, the frame of the decision table and the three state percents.
#include "res/Templates.h"

namespace res {
namespace {

constexpr uint32_t kVis = kWsVisible;
constexpr uint32_t kTab = kWsVisible | kWsTabStop;

constexpr SDlgItemTemplate kItems[] = {
    {EItemKind::Label, kIdStatic, kVis, "基准权益资产：", 10, 10, 57, 8},
    {EItemKind::Label, kIdStatic, kVis, "权益资产分为", 70, 10, 49, 8},
    {EItemKind::Edit, 2086, kTab | kEsRight, "", 122, 5, 32, 14},
    {EItemKind::Label, kIdStatic, kVis, "仓", 158, 10, 9, 8},
    {EItemKind::Label, kIdStatic, kVis, "标的指数：", 183, 10, 41, 8},
    {EItemKind::Combo, 2010, kTab, "", 226, 6, 80, 30},
    {EItemKind::Frame, 2091, kVis, "", 70, 25, 290, 51},
    {EItemKind::Edit, 2003, kTab, "", 101, 61, 40, 14},
    {EItemKind::Label, kIdStatic, kVis, "%", 144, 65, 8, 8},
    {EItemKind::Edit, 2005, kTab, "", 195, 61, 40, 14},
    {EItemKind::Label, kIdStatic, kVis, "%", 238, 65, 8, 8},
    {EItemKind::Edit, 2088, kTab, "", 289, 61, 40, 14},
    {EItemKind::Label, kIdStatic, kVis, "%", 331, 65, 8, 8},
    {EItemKind::Label, kIdStatic, kVis, "基准固收资产：", 10, 83, 57, 8},
    {EItemKind::Edit, 2089, kTab | kEsReadOnly, "", 70, 79, 32, 14},
    {EItemKind::Label, kIdStatic, kVis, "% 至", 104, 83, 17, 8},
    {EItemKind::Edit, 2090, kTab | kEsReadOnly, "", 124, 79, 32, 14},
    {EItemKind::Label, kIdStatic, kVis, "%", 158, 83, 10, 8},
    {EItemKind::Label, kIdStatic, kVis, "（自动计算：100% - 基准权益资产)", 169, 83, 129, 8},
};

} // namespace

extern const SDlgTemplate kTemplate2002 = {
    "",
    kWsChild,
    "宋体",
    9,
    0, 0, 450, 99,
    kItems,
    static_cast<int32_t>(sizeof(kItems) / sizeof(kItems[0])),
};

} // namespace res
