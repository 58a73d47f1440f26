// Template 2008: the liquidity management page ("固收管理"): the product
// ladder with its hidden table frames and product edits, and the financing
// inputs with the cost comparison and its results.
#include "res/Templates.h"

namespace res {
namespace {

constexpr uint32_t kVis = kWsVisible;
constexpr uint32_t kTab = kWsVisible | kWsTabStop;

constexpr SDlgItemTemplate kItems[] = {
    {EItemKind::Frame, 2083, 0, "", 0, 21, 622, 180},
    {EItemKind::Frame, 2084, 0, "", 0, 228, 622, 213},
    {EItemKind::Button, 2122, kTab, "创建最优配置", 519, 4, 61, 14},
    {EItemKind::Frame, 2126, 0, "", 41, 31, 530, 162},
    // Product rows: amount, yield, maturity date, early-redemption rate;
    // the page lays them out over the table's cells.
    {EItemKind::Edit, 2143, kTab | kEsCenter, "", 133, 64, 80, 14},
    {EItemKind::Edit, 2131, kTab | kEsCenter, "", 221, 64, 80, 14},
    {EItemKind::Edit, 2144, kTab | kEsCenter, "", 133, 91, 80, 14},
    {EItemKind::Edit, 2132, kTab | kEsCenter, "", 221, 91, 80, 14},
    {EItemKind::DatePicker, 2145, kTab | kDtsLongDate, "", 312, 91, 78, 14},
    {EItemKind::Edit, 2139, kTab | kEsCenter, "", 485, 91, 80, 14},
    {EItemKind::Edit, 2128, kTab | kEsCenter, "", 133, 118, 80, 14},
    {EItemKind::Edit, 2133, kTab | kEsCenter, "", 221, 118, 80, 14},
    {EItemKind::DatePicker, 2136, kTab | kDtsLongDate, "", 312, 118, 78, 14},
    {EItemKind::Edit, 2140, kTab | kEsCenter, "", 485, 118, 80, 14},
    {EItemKind::Edit, 2129, kTab | kEsCenter, "", 133, 145, 80, 14},
    {EItemKind::Edit, 2134, kTab | kEsCenter, "", 221, 145, 80, 14},
    {EItemKind::DatePicker, 2137, kTab | kDtsLongDate, "", 312, 145, 78, 14},
    {EItemKind::Edit, 2141, kTab | kEsCenter, "", 485, 145, 80, 14},
    {EItemKind::Edit, 2130, kTab | kEsCenter, "", 133, 172, 80, 14},
    {EItemKind::Edit, 2135, kTab | kEsCenter, "", 221, 172, 80, 14},
    {EItemKind::DatePicker, 2138, kTab | kDtsLongDate, "", 312, 172, 78, 14},
    {EItemKind::Edit, 2142, kTab | kEsCenter, "", 485, 172, 80, 14},
    {EItemKind::Label, kIdStatic, kVis, "需求资金：", 25, 252, 44, 8},
    {EItemKind::Edit, 2001, kTab | kEsRight, "", 71, 248, 55, 14},
    {EItemKind::Label, kIdStatic, kVis, "万", 129, 252, 10, 8},
    {EItemKind::Button, 2123, kTab, "成本比较", 156, 248, 50, 14},
    {EItemKind::Label, 5122, kVis, "输入完毕后点击左侧按钮比较资金成本", 211, 252, 391, 8},
    {EItemKind::Label, kIdStatic, kVis, "融资利率：", 25, 289, 44, 8},
    {EItemKind::Edit, 2003, kTab | kEsRight, "", 71, 286, 40, 14},
    {EItemKind::Label, kIdStatic, kVis, "%", 114, 289, 8, 8},
    {EItemKind::Label, kIdStatic, kVis, "融资天数：", 25, 318, 44, 8},
    {EItemKind::Edit, 2005, kTab | kEsRight, "", 71, 316, 40, 14},
    {EItemKind::Label, kIdStatic, kVis, "天", 114, 318, 10, 8},
    {EItemKind::Label, kIdStatic, kVis, "融资使用率：", 17, 347, 52, 8},
    {EItemKind::Edit, 2006, kTab | kEsRight, "", 71, 344, 40, 14},
    {EItemKind::Label, kIdStatic, kVis, "%", 114, 347, 8, 8},
    {EItemKind::Label, kIdStatic, kVis, "融资费用：", 25, 376, 44, 8},
    {EItemKind::Label, 2124, kVis, "", 71, 376, 72, 8},
    {EItemKind::Label, kIdStatic, kVis, "全部固收金额：", 177, 289, 58, 8},
    {EItemKind::Edit, 2007, kTab | kEsRight | kEsReadOnly, "", 235, 286, 40, 14},
    {EItemKind::Label, kIdStatic, kVis, "万", 278, 289, 10, 8},
    {EItemKind::Label, 2125, kVis, "* 红字为建议赎回产品", 356, 289, 81, 8},
    {EItemKind::Frame, 2127, 0, "", 169, 306, 449, 127},
};

} // namespace

extern const SDlgTemplate kTemplate2008 = {
    "",
    kWsChild,
    "宋体",
    9,
    0, 0, 651, 434,
    kItems,
    static_cast<int32_t>(sizeof(kItems) / sizeof(kItems[0])),
};

} // namespace res
