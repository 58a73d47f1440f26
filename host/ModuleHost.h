// SModuleHost: the host services the module works over, obtained once by the
// plug-in object and held in one record (plugin/HostPointers.h), handed down
// to the main dialog, its pages and the engine (which the terminal hands the
// same record of its own services), so that nothing below plugin/ reaches
// for a module-wide pointer; the platform layer reads its two from it.
// IIndexReload is how the dialog asks the plug-in object to reload the
// custom index after a run saved it.
#pragma once

#include "host/IConfigStore.h"
#include "host/ICorporateActions.h"
#include "host/IFinance.h"
#include "host/IHostRoot.h"
#include "host/IMarketObjects.h"
#include "host/IMarketPanel.h"
#include "host/IOwnFiles.h"
#include "host/IMessageService.h"
#include "host/IReplayService.h"

#include <string>

class IIndexReload {
public:
    // The next request for the custom index reads its file again.
    virtual void RequestReload() = 0;

protected:
    ~IIndexReload() = default;
};

struct SModuleHost {
    host::IHostRoot* root = nullptr;                    // host directory, DPI, windows
    host::IMessageService* messages = nullptr;          // service 45
    host::IMarketObjects* marketObjects = nullptr;      // service 100
    host::IGoodsById* goodsById = nullptr;              // service 94
    host::IConfigStore* configStore = nullptr;          // service 59
    host::IBoardHistoryService* boardHistory = nullptr; // service 260
    host::IRequiredService2015* service2015 = nullptr;  // service 2015
    host::IBoardDirectory* boardDirectory = nullptr;    // sub-object of 100
    host::IGoodsDirectory* goodsDirectory = nullptr;    // sub-object of 100
    host::IFinanceIndicators* finance = nullptr;        // from notification 50000
    IIndexReload* reload = nullptr;                     // the plug-in object
    host::IMarketPanelService* panels = nullptr;        // our terminal's own service, may be missing
    host::IOwnFiles* ownFiles = nullptr;                // our terminal's own service, may be missing
    host::ICorporateActionService* actions = nullptr;   // our terminal's own service, may be missing
    host::IReplayService* replay = nullptr;             // our terminal's own service, may be missing
};

// The host directory (GBK, as the host writes it), or empty without a host.
inline std::string HostDirectory(host::IHostRoot* root)
{
    if (root == nullptr)
        return std::string();
    char dir[256] = {};
    root->GetHostDirectory(dir);
    dir[sizeof(dir) - 1] = '\0';
    return dir;
}
