// Template 2011: "创建最优配置", the optimal ladder of the liquidity page:
// up to five liquidity needs (amount, days, probability), the most to be
// redeemed early, the computation and the split it proposes, confirmed with
// 确定 or left with 取消.
#include "res/Templates.h"

namespace res {
namespace {

constexpr uint32_t kVis = kWsVisible;
constexpr uint32_t kTab = kWsVisible | kWsTabStop;

// Need row i: amount 3010 + i, days 3020 + i, probability 3030 + i.
#define NEED_ROW(i, y)                                                              \
    {EItemKind::Label, kIdStatic, kVis, #i ".", 12, (y) + 3, 12, 8},                \
    {EItemKind::Edit, 3010 + (i) - 1, kTab | kEsRight, "", 30, y, 60, 14},          \
    {EItemKind::Edit, 3020 + (i) - 1, kTab | kEsRight, "", 110, y, 50, 14},         \
    {EItemKind::Edit, 3030 + (i) - 1, kTab | kEsRight, "", 180, y, 50, 14}

// Result row i: product 3050 + i, amount 3060 + i, yield 3070 + i.
#define RESULT_ROW(i, y)                                                            \
    {EItemKind::Label, 3050 + (i), kVis, "", 12, y, 90, 8},                         \
    {EItemKind::Label, 3060 + (i), kVis | kSsRight, "", 104, y, 60, 8},             \
    {EItemKind::Label, 3070 + (i), kVis | kSsRight, "", 170, y, 60, 8}

constexpr SDlgItemTemplate kItems[] = {
    {EItemKind::Label, kIdStatic, kVis, "流动性需求（在第N天及之前需要到手的资金，最多5项）：", 8, 8, 300, 8},
    {EItemKind::Label, kIdStatic, kVis, "需求金额(万)", 30, 22, 60, 8},
    {EItemKind::Label, kIdStatic, kVis, "天数", 110, 22, 50, 8},
    {EItemKind::Label, kIdStatic, kVis, "概率(%，空为100)", 180, 22, 80, 8},
    NEED_ROW(1, 34),
    NEED_ROW(2, 51),
    NEED_ROW(3, 68),
    NEED_ROW(4, 85),
    NEED_ROW(5, 102),
    {EItemKind::Label, kIdStatic, kVis, "最多提前赎回：", 8, 125, 60, 8},
    {EItemKind::Edit, 3040, kTab | kEsRight, "0", 70, 122, 50, 14},
    {EItemKind::Label, kIdStatic, kVis, "万（0为不提前赎回）", 124, 125, 90, 8},
    {EItemKind::Label, kIdStatic, kVis, "全部固收金额：", 8, 143, 60, 8},
    {EItemKind::Label, 3041, kVis, "", 70, 143, 80, 8},
    {EItemKind::Button, 3042, kTab, "计算", 250, 122, 50, 14},
    {EItemKind::Label, kIdStatic, kVis, "产品名称", 12, 162, 90, 8},
    {EItemKind::Label, kIdStatic, kVis | kSsRight, "配置资金(万)", 104, 162, 60, 8},
    {EItemKind::Label, kIdStatic, kVis | kSsRight, "年化收益率(%)", 170, 162, 60, 8},
    RESULT_ROW(0, 176),
    RESULT_ROW(1, 188),
    RESULT_ROW(2, 200),
    RESULT_ROW(3, 212),
    RESULT_ROW(4, 224),
    {EItemKind::Label, 3080, kVis, "填写需求后点击“计算”", 8, 242, 300, 8},
    {EItemKind::Label, 3081, kVis, "", 8, 254, 300, 8},
    {EItemKind::Button, 1, kTab | kWsDisabled | kBsDefault, "确定", 190, 272, 50, 14},
    {EItemKind::Button, 2, kTab, "取消", 250, 272, 50, 14},
};

#undef NEED_ROW
#undef RESULT_ROW

} // namespace

extern const SDlgTemplate kTemplate2011 = {
    "创建最优配置",
    kWsPopup | kWsCaption | kWsSysMenu,
    "宋体",
    9,
    0, 0, 312, 294,
    kItems,
    static_cast<int32_t>(sizeof(kItems) / sizeof(kItems[0])),
};

} // namespace res
