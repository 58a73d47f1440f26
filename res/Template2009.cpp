// Template 2009: the forecast page ("未来回测"), a child page of the main
// dialog shown over its panels when the run-kind strip's second tab is
// chosen.
#include "res/Templates.h"

namespace res {
namespace {

constexpr uint32_t kVis = kWsVisible;
constexpr uint32_t kTab = kWsVisible | kWsTabStop;

constexpr SDlgItemTemplate kItems[] = {
    {EItemKind::Label, kIdStatic, kVis, "从最近一次历史回测（指数 900001）出发，模拟它未来的许多条可能路径。", 10, 8, 400, 9},
    {EItemKind::Label, kIdStatic, kVis, "预测年数：", 10, 31, 60, 8},
    {EItemKind::Edit, 2201, kTab | kEsRight, "10", 80, 27, 40, 14},
    {EItemKind::Label, kIdStatic, kVis, "模拟路径：", 140, 31, 60, 8},
    {EItemKind::Edit, 2202, kTab | kEsRight, "10000", 205, 27, 50, 14},
    {EItemKind::Label, kIdStatic, kVis, "随机种子：", 275, 31, 60, 8},
    {EItemKind::Edit, 2203, kTab | kEsRight, "1", 340, 27, 50, 14},
    {EItemKind::Label, kIdStatic, kVis, "比较权益比例(%)：", 10, 55, 70, 8},
    {EItemKind::Edit, 2204, kTab, "50,70,90", 80, 51, 70, 14},
    {EItemKind::Label, kIdStatic, kVis, "平均块长(天)：", 170, 55, 60, 8},
    {EItemKind::Edit, 2205, kTab | kEsRight, "0", 235, 51, 30, 14},
    {EItemKind::Label, kIdStatic, kVis, "（0 为自动选择）", 270, 55, 70, 8},
    {EItemKind::Label, kIdStatic, kVis, "先重演年份：", 10, 79, 70, 8},
    {EItemKind::Edit, 2207, kTab | kEsRight, "0", 80, 75, 40, 14},
    {EItemKind::Label, kIdStatic, kVis, "（如 2015；0 为不重演）", 125, 79, 100, 8},
    {EItemKind::Check, 2206, kTab, "从基准指数的历史抽样（看不含选股超额收益的配置）", 240, 77, 230, 12},
    {EItemKind::Button, 2208, kTab, "开始预测", 10, 100, 60, 14},
    {EItemKind::Label, 2209, kVis, "", 80, 103, 420, 9},
};

} // namespace

extern const SDlgTemplate kTemplate2009 = {
    "",
    kWsChild,
    "宋体",
    9,
    0, 0, 651, 560,
    kItems,
    static_cast<int32_t>(sizeof(kItems) / sizeof(kItems[0])),
};

} // namespace res
