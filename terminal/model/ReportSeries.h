// CReportSeries: one goods' reports as the calculation series an added
// indicator computes over, with the output array of that indicator.
#pragma once

#include "host/IFinance.h"
#include "terminal/model/Market.h"

#include <vector>

namespace terminal {

class CReportSeries final : public host::ICalcSeries {
public:
    CReportSeries(std::span<const SReport> reports, int32_t outputId);

    int32_t IsValid() override { return 1; }
    int32_t GetCount() override;
    float* GetOutput(int32_t id) override;
    // The stored value of indicator fieldId in report index; 0 for anything
    // the reports do not hold.
    double GetValue(int32_t index, int32_t fieldId) override;

    std::vector<float>& Output() { return m_output; }

private:
    std::span<const SReport> m_reports;
    int32_t m_outputId;
    std::vector<float> m_output;
};

} // namespace terminal
