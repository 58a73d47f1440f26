// The market panel made from a host's plain series calls: the reference way
// of making host::SMarketPanel (host/IMarketPanel.h), which any host can
// serve, and the one a host's own panel service must agree with byte for
// byte. Each cell reads the series the way a selection reads it: the
// position of the day, the bar there only when it is dated that day, then
// GetValue of every field there.
#pragma once

#include "host/IMarketPanel.h"

#include <memory>
#include <string>

namespace engine {

// Whether the series' dates rise bar after bar (compared as unsigned
// numbers); reads every date of it.
bool DatesRise(host::IKlineChain* series);

// The refusal of a goods whose day series' dates do not rise (UTF-8).
std::string FallingDatesMessage(host::IGoodsInfo* goods);

// The panel of request from its series' calls. The caller has checked that
// every series' dates rise (DatesRise).
std::shared_ptr<host::SMarketPanel> PanelFromCalls(const host::SPanelRequest& request);

// Whether two panels hold the same days, bars and values, byte for byte (the
// closes arrays are a host's read aid, not part of the comparison).
bool SamePanels(const host::SMarketPanel& a, const host::SMarketPanel& b);

} // namespace engine
