// SEngineHost: the host services an engine run reads, handed in explicitly so
// that a run can work over any host (the terminal, a test market, a batch).
#pragma once

#include "host/ICorporateActions.h"
#include "host/IFinance.h"
#include "host/IGoodsInfo.h"
#include "host/IHostRoot.h"
#include "host/IMarketObjects.h"
#include "host/IMarketPanel.h"
#include "host/IMessageService.h"
#include "host/ModuleHost.h"

struct SEngineHost {
    host::IGoodsDirectory* goodsDirectory = nullptr;     // find goods by full code
    host::IGoodsById* goodsById = nullptr;               // service 94
    host::IBoardHistoryService* boardHistory = nullptr;  // service 260, may be missing
    host::IFinanceIndicators* finance = nullptr;         // indicator table test
    host::IHostRoot* root = nullptr;                     // host directory
    host::IMessageService* messages = nullptr;           // message box (type 2)
    host::IMarketPanelService* panels = nullptr;         // may be missing
    host::IOwnFiles* ownFiles = nullptr;                 // may be missing
    host::ICorporateActionService* actions = nullptr;    // may be missing: no corporate actions
};

// The part of the module's services a run inside the module (its dialog or
// its batch entry) works over.
SEngineHost EngineHostOf(const SModuleHost& module);
