// Basic types shared by the host and the module: window and module handles,
// rectangles, interface identifiers and the numeric ids both sides agree on.
#pragma once

#include <cstdint>

namespace host {

// Opaque window handle. The terminal and the module's platform layer both
// know it as the address of their top-level widget; nothing else looks inside.
struct SHostWindow;
using HostWnd = SHostWindow*;

// A message handed to the module's pre-translation hook; opaque to the module.
struct SHostMessage;

// Rectangle in pixels, right and bottom exclusive.
struct SHostRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// A 128-bit interface identifier.
struct SHostGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

inline bool operator==(const SHostGuid& a, const SHostGuid& b)
{
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i])
            return false;
    return true;
}

// {87301177-FF67-4EB8-B68E-9AA43FB4D327}: the financial-indicator interface.
inline constexpr SHostGuid kIidFinanceIndicators = {
    0x87301177, 0xFF67, 0x4EB8, {0xB6, 0x8E, 0x9A, 0xA4, 0x3F, 0xB4, 0xD3, 0x27}};

// Interface ids answered by the plug-in object's GetInterface.
inline constexpr int32_t kIfacePluginAlias = 0;
inline constexpr int32_t kIfacePlugin = 1;
inline constexpr int32_t kIfaceCommandItemProvider = 3;
inline constexpr int32_t kIfacePluginRegularDll = 91;
inline constexpr int32_t kIfaceExternalDataHelper = 194;
inline constexpr int32_t kIfacePluginQueryClose = 278;

// Interface ids of the indicator argument objects.
inline constexpr int32_t kIfaceArg = 117;
inline constexpr int32_t kIfaceRawArg = 120;
// Asked of the argument registry for its argument container.
inline constexpr uint32_t kIfaceArgContainer = 0xCDCDCDCFu;

// Version argument of the plug-in factory.
inline constexpr int32_t kPluginVersion = 1;

// Host services by id (IHostRoot::QueryService).
inline constexpr int32_t kServiceMessages = 45;
inline constexpr int32_t kServiceConfigStore = 59;
inline constexpr int32_t kServiceGoodsById = 94;
inline constexpr int32_t kServiceMarketObjects = 100;
inline constexpr int32_t kServiceBoardHistory = 260;
inline constexpr int32_t kServiceRequired2015 = 2015;
// Our own terminal's market panels (host::IMarketPanelService,
// host/IMarketPanel.h); other hosts have none, and the engine then makes the
// panels from the series' calls.
inline constexpr int32_t kServiceMarketPanel = 9002;
// Whether a path names one of our terminal's own files (host::IOwnFiles,
// host/IOwnFiles.h); other hosts have none.
inline constexpr int32_t kServiceOwnFiles = 9003;
// Our terminal's corporate actions of its stocks (host::ICorporateActionService,
// host/ICorporateActions.h); other hosts have none, and the module then knows
// no actions.
inline constexpr int32_t kServiceCorporateActions = 9004;
// Replays a broker's trade statement on the host's market (host::IReplayService,
// host/IReplayService.h); other hosts have none.
inline constexpr int32_t kServiceReplay = 9005;

// Sub-objects of the market-objects service: (kind, id).
inline constexpr int32_t kSubBoardDirectoryKind = 2;
inline constexpr int32_t kSubBoardDirectoryId = 107;
inline constexpr int32_t kSubGoodsDirectoryKind = 7;
inline constexpr int32_t kSubGoodsDirectoryId = 150;
inline constexpr int32_t kSubInterfaceFactoryKind = 23;
inline constexpr int32_t kSubInterfaceFactoryId = 193;

// Command sites of the host.
inline constexpr int32_t kCommandSiteMenu = 3100;
inline constexpr int32_t kCommandSiteToolbar = 100;

// Host notifications the module handles.
inline constexpr int32_t kNotifyFinanceReady = 50000;
inline constexpr int32_t kNotifyCommandsReady = 80000;

// Command context action that runs an item.
inline constexpr int32_t kCommandActionRun = 1;

// Message box type used by the module (OK button).
inline constexpr int32_t kMessageBoxOk = 2;

// Day-series fields 0..5; any other value is a financial-indicator id.
inline constexpr int32_t kFieldOpen = 0;
inline constexpr int32_t kFieldHigh = 1;
inline constexpr int32_t kFieldLow = 2;
inline constexpr int32_t kFieldClose = 3;
inline constexpr int32_t kFieldVolume = 4;
inline constexpr int32_t kFieldAmount = 5;

// Delisting date of goods that are still listed.
inline constexpr int32_t kNotDelisted = 99991231;

} // namespace host
