// Template 2000: the main dialog "Veltrum系统" with its run-kind frame, the
// start date and board line, the allocation panel, the page panel, the run
// buttons, the progress bar and the note with its view button.
#include "res/Templates.h"

namespace res {
namespace {

constexpr uint32_t kVis = kWsVisible;
constexpr uint32_t kTab = kWsVisible | kWsTabStop;

constexpr SDlgItemTemplate kItems[] = {
    {EItemKind::Frame, 2147, kVis, "", 7, 25, 657, 609},
    {EItemKind::Label, kIdStatic, kVis, "起始日期：", 9, 37, 41, 8},
    {EItemKind::DatePicker, 2000, kTab | kDtsLongDate, "", 53, 32, 82, 15},
    {EItemKind::Label, kIdStatic, kVis, "板块选择：", 185, 37, 41, 8},
    {EItemKind::Edit, 2082, kTab | kEsReadOnly, "", 229, 33, 82, 14},
    {EItemKind::Button, 2002, kTab, "板块选择", 313, 33, 50, 14},
    // The panel frames start hidden; only their rectangles are used.
    {EItemKind::Frame, 2083, 0, "", 9, 70, 653, 99},
    {EItemKind::Label, kIdStatic, kVis, "  总资金：", 24, 89, 41, 8},
    {EItemKind::Edit, 2119, kTab | kEsRight, "", 67, 86, 40, 14},
    {EItemKind::Label, kIdStatic, kVis, "万元", 113, 89, 17, 8},
    {EItemKind::Label, kIdStatic, kVis, "配置方式：", 24, 113, 41, 8},
    {EItemKind::Combo, 2004, kTab, "", 67, 110, 63, 117},
    {EItemKind::Frame, 2084, 0, "", 9, 196, 653, 436},
    {EItemKind::Button, 1, kTab | kBsDefault, "生 成", 219, 575, 50, 14},
    {EItemKind::Button, 2121, kTab, "取消", 279, 575, 50, 14},
    {EItemKind::Button, 2, kTab, "关 闭", 339, 575, 50, 14},
    {EItemKind::Progress, 5074, kVis, "", 10, 599, 652, 7},
    {EItemKind::Label, 5122, kVis,
     "*生成指数后，可在键盘精灵处输入“900001”调出本指数。也可以直接", 10, 618, 252, 9},
    {EItemKind::Button, 2148, kTab, "点击查看", 266, 614, 50, 14},
};

} // namespace

extern const SDlgTemplate kTemplate2000 = {
    "Veltrum系统",
    kWsPopup | kWsCaption | kWsSysMenu | kWsMinimizeBox,
    "宋体",
    9,
    0, 0, 671, 641,
    kItems,
    static_cast<int32_t>(sizeof(kItems) / sizeof(kItems[0])),
};

} // namespace res
