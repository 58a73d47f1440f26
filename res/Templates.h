// The in-memory form of the module's dialog templates and the lookup of a
// template by its resource id. The platform layer builds windows from this
// form; the host hands it back through its dialog-template service.
#pragma once

#include <cstdint>

namespace res {

// Window styles (high word) shared by dialogs and controls.
inline constexpr uint32_t kWsPopup = 0x80000000u;
inline constexpr uint32_t kWsChild = 0x40000000u;
inline constexpr uint32_t kWsVisible = 0x10000000u;
inline constexpr uint32_t kWsDisabled = 0x08000000u;
inline constexpr uint32_t kWsCaption = 0x00C00000u;
inline constexpr uint32_t kWsBorder = 0x00800000u;
inline constexpr uint32_t kWsSysMenu = 0x00080000u;
// A control with this style starts a new group (radio groups end there).
inline constexpr uint32_t kWsGroup = 0x00020000u;
inline constexpr uint32_t kWsMinimizeBox = 0x00020000u;
inline constexpr uint32_t kWsTabStop = 0x00010000u;

// Control styles (low word); their meaning depends on the item kind.
inline constexpr uint32_t kEsCenter = 0x0001u;   // edit: centred text
inline constexpr uint32_t kEsRight = 0x0002u;    // edit: right-aligned text
inline constexpr uint32_t kEsReadOnly = 0x0800u; // edit: read-only
inline constexpr uint32_t kSsCenter = 0x0001u;   // label: centred text
inline constexpr uint32_t kSsRight = 0x0002u;    // label: right-aligned text
inline constexpr uint32_t kBsDefault = 0x0001u;  // button: default button
inline constexpr uint32_t kDtsLongDate = 0x0004u;// date picker: long format

enum class EItemKind : uint8_t {
    Label,      // static text
    Frame,      // static frame; draws nothing, only its rectangle is used
    Edit,       // single-line edit
    Button,     // push button (kBsDefault for the default button)
    Check,      // check box
    Radio,      // radio button; kWsGroup on the first of a group
    Combo,      // drop-down list (h is the height of the dropped list)
    DatePicker, // date picker
    Progress,   // progress bar
    GroupBox,   // labelled group frame
};

// One control: position and size in dialog units.
struct SDlgItemTemplate {
    EItemKind kind;
    int32_t id;        // -1 for labels nobody addresses
    uint32_t style;    // kWs* | control style; kWsVisible unless hidden
    const char* text;  // UTF-8
    int16_t x, y, w, h;
};

// A dialog: caption, style, font and size in dialog units, and its controls
// in creation (tab and group) order.
struct SDlgTemplate {
    const char* caption; // UTF-8
    uint32_t style;      // kWsPopup... for top-level, kWsChild for pages
    const char* fontFace;// UTF-8, e.g. "宋体"; null for the default font
    int16_t pointSize;
    int16_t x, y, w, h;
    const SDlgItemTemplate* items;
    int32_t itemCount;
};

// Resource ids of the module's templates.
inline constexpr int32_t kIddManage = 2000;
inline constexpr int32_t kIddSettingFix = 2001;
inline constexpr int32_t kIddSettingChange = 2002;
inline constexpr int32_t kIddChange = 2007;
inline constexpr int32_t kIddFixCalc = 2008;
inline constexpr int32_t kIddForecast = 2009;
inline constexpr int32_t kIddOptimalLadder = 2011;
inline constexpr int32_t kIddMoreConditions = 2010;
inline constexpr int32_t kIddReplay = 2012;
inline constexpr int32_t kIddAshareRules = 2014;

// Id of labels that are never addressed.
inline constexpr int32_t kIdStatic = -1;

// The template with the resource id, or null.
const SDlgTemplate* FindDialogTemplate(int32_t id);

// The templates themselves, one definition file each.
extern const SDlgTemplate kTemplate2000;
extern const SDlgTemplate kTemplate2001;
extern const SDlgTemplate kTemplate2002;
extern const SDlgTemplate kTemplate2007;
extern const SDlgTemplate kTemplate2008;
extern const SDlgTemplate kTemplate2009;
extern const SDlgTemplate kTemplate2010;
extern const SDlgTemplate kTemplate2011;
extern const SDlgTemplate kTemplate2012;
extern const SDlgTemplate kTemplate2014;

} // namespace res
