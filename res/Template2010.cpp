// Template 2010: "更多技术增强条件", opened from the technical row of the
// equity page: seven further conditions, each a check box and its numbers,
// all of which a stock must meet once chosen.
#include "res/Templates.h"

namespace res {
namespace {

constexpr uint32_t kVis = kWsVisible;
constexpr uint32_t kTab = kWsVisible | kWsTabStop;

// Condition k (1..7): check 3100 + k, numbers 3110 + k, 3120 + k, 3130 + k.
constexpr SDlgItemTemplate kItems[] = {
    {EItemKind::Label, kIdStatic, kVis, "勾选的条件须同时符合，在价值指标和技术增强（或技术排除）之后筛选：", 8, 8, 320, 8},
    {EItemKind::Check, 3101, kTab, "收盘价高于", 12, 26, 60, 10},
    {EItemKind::Edit, 3111, kTab | kEsRight, "20", 74, 24, 30, 14},
    {EItemKind::Label, kIdStatic, kVis, "日均线", 108, 27, 40, 8},
    {EItemKind::Check, 3102, kTab, "", 12, 46, 12, 10},
    {EItemKind::Edit, 3112, kTab | kEsRight, "5", 26, 44, 30, 14},
    {EItemKind::Label, kIdStatic, kVis, "日均线高于", 60, 47, 46, 8},
    {EItemKind::Edit, 3122, kTab | kEsRight, "20", 108, 44, 30, 14},
    {EItemKind::Label, kIdStatic, kVis, "日均线", 142, 47, 40, 8},
    {EItemKind::Check, 3103, kTab, "", 12, 66, 12, 10},
    {EItemKind::Edit, 3113, kTab | kEsRight, "20", 26, 64, 30, 14},
    {EItemKind::Label, kIdStatic, kVis, "日涨幅在", 60, 67, 38, 8},
    {EItemKind::Edit, 3123, kTab | kEsRight, "-10", 100, 64, 30, 14},
    {EItemKind::Label, kIdStatic, kVis, "%到", 134, 67, 16, 8},
    {EItemKind::Edit, 3133, kTab | kEsRight, "30", 152, 64, 30, 14},
    {EItemKind::Label, kIdStatic, kVis, "%之间", 186, 67, 30, 8},
    {EItemKind::Check, 3104, kTab, "", 12, 86, 12, 10},
    {EItemKind::Edit, 3114, kTab | kEsRight, "20", 26, 84, 30, 14},
    {EItemKind::Label, kIdStatic, kVis, "日波动率低于", 60, 87, 52, 8},
    {EItemKind::Edit, 3124, kTab | kEsRight, "3", 114, 84, 30, 14},
    {EItemKind::Label, kIdStatic, kVis, "%（日涨跌幅的标准差）", 148, 87, 100, 8},
    {EItemKind::Check, 3105, kTab, "", 12, 106, 12, 10},
    {EItemKind::Edit, 3115, kTab | kEsRight, "20", 26, 104, 30, 14},
    {EItemKind::Label, kIdStatic, kVis, "日日均成交额不低于", 60, 107, 76, 8},
    {EItemKind::Edit, 3125, kTab | kEsRight, "5000", 138, 104, 40, 14},
    {EItemKind::Label, kIdStatic, kVis, "万元", 182, 107, 20, 8},
    {EItemKind::Check, 3106, kTab, "最近", 12, 126, 28, 10},
    {EItemKind::Edit, 3116, kTab | kEsRight, "5", 42, 124, 30, 14},
    {EItemKind::Label, kIdStatic, kVis, "日内创", 76, 127, 28, 8},
    {EItemKind::Edit, 3126, kTab | kEsRight, "60", 106, 124, 30, 14},
    {EItemKind::Label, kIdStatic, kVis, "日新高（收盘价）", 140, 127, 70, 8},
    {EItemKind::Check, 3107, kTab, "", 12, 146, 12, 10},
    {EItemKind::Edit, 3117, kTab | kEsRight, "20", 26, 144, 30, 14},
    {EItemKind::Label, kIdStatic, kVis, "日内涨停不超过", 60, 147, 60, 8},
    {EItemKind::Edit, 3127, kTab | kEsRight, "2", 122, 144, 30, 14},
    {EItemKind::Label, kIdStatic, kVis, "天", 156, 147, 12, 8},
    {EItemKind::Label, kIdStatic, kVis, "天数不足时按已有的交易日计算，与MA10、MA60、MA240相同。", 8, 168, 320, 8},
    {EItemKind::Button, 1, kTab | kBsDefault, "确定", 214, 186, 50, 14},
    {EItemKind::Button, 2, kTab, "取消", 274, 186, 50, 14},
};

} // namespace

extern const SDlgTemplate kTemplate2010 = {
    "更多技术增强条件",
    kWsPopup | kWsCaption | kWsSysMenu,
    "宋体",
    9,
    0, 0, 334, 208,
    kItems,
    static_cast<int32_t>(sizeof(kItems) / sizeof(kItems[0])),
};

} // namespace res
