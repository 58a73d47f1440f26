// CSeriesColumns: the engine's direct reads of the terminal's day series,
// which keep their dates, closes and report starts in arrays.
#pragma once

#include "engine/EngineHost.h"

namespace terminal {

class CSeriesColumns final : public ISeriesColumns {
public:
    // Series of other hosts have no arrays here: false, and just index.
    bool DayColumns(host::IKlineChain* series, SDayColumns& out) override;
    void SameValueBars(host::IKlineChain* series, int32_t index, int32_t field, int32_t& from,
                       int32_t& until) override;
    void ReadRows(const SRowRead* reads, std::size_t count, const int32_t* fields,
                  int32_t n) override;
};

} // namespace terminal
