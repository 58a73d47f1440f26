// The host root object handed to IPlugin::Initialise, with the command
// sites, the tooltip and the command context it gives out.
#pragma once

#include "host/HostTypes.h"
#include "host/IPluginInterfaces.h"

#include <cstdint>

namespace host {

// A mouse message relayed to a tooltip.
struct SHostMouseMessage {
    HostWnd window;
    int32_t x; // client coordinates
    int32_t y;
};

struct IHostTooltip {
    virtual void AddTool(const char* text, int32_t flags, const SHostRect& rect,
                         HostWnd owner, int32_t toolId, int32_t subclass) = 0;
    virtual void Activate(int32_t active) = 0;
    // kind 2 is the automatic hide delay.
    virtual void SetDelay(int32_t kind, int32_t milliseconds) = 0;
    virtual void RelayMouseMessage(const SHostMouseMessage& message) = 0;
    virtual void SetMaxWidth(int32_t pixels) = 0;
    // Destroys the tooltip; the pointer is invalid afterwards.
    virtual void Destroy() = 0;
    // Opens and closes a batch of AddTool calls for the owner; tools
    // registered between them replace the previous set.
    virtual void BeginUpdate(HostWnd owner, int32_t reserved) = 0;
    virtual void EndUpdate(HostWnd owner, int32_t reserved) = 0;

protected:
    ~IHostTooltip() = default;
};

struct ICommandSite {
    // Adds an item; non-zero when it was taken.
    virtual int32_t AddItem(SCommandRecord record,
                            ICommandItemProvider* handler) = 0;

protected:
    ~ICommandSite() = default;
};

struct ICommandContext {
    // kCommandActionRun (1) runs the item.
    virtual int32_t GetAction() = 0;

protected:
    ~ICommandContext() = default;
};

struct IHostRoot {
    // Writes the host directory (GBK, ending in a separator) into a buffer of
    // 256 bytes.
    virtual void GetHostDirectory(char* buffer256) = 0;
    // Non-zero and the service in out; 0 and null when unknown.
    virtual int32_t QueryService(int32_t serviceId, void** out) = 0;
    // kCommandSiteMenu or kCommandSiteToolbar, or null.
    virtual ICommandSite* GetCommandSite(int32_t siteId) = 0;
    // A new tooltip for the owner window (second argument 0), or null.
    virtual IHostTooltip* CreateTooltip(HostWnd owner, int32_t reserved) = 0;
    // Null when the host has no window (headless).
    virtual HostWnd GetMainWindow() = 0;
    // 96 is 100 %.
    virtual int32_t GetScreenDpi() = 0;

protected:
    ~IHostRoot() = default;
};

} // namespace host
