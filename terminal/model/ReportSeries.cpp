// The reports of one goods served to an indicator argument's calculation.
#include "terminal/model/ReportSeries.h"

namespace terminal {

CReportSeries::CReportSeries(std::span<const SReport> reports, int32_t outputId)
    : m_reports(reports), m_outputId(outputId), m_output(reports.size(), 0.0f)
{
}

int32_t CReportSeries::GetCount()
{
    return static_cast<int32_t>(m_reports.size());
}

float* CReportSeries::GetOutput(int32_t id)
{
    return id == m_outputId && !m_output.empty() ? m_output.data() : nullptr;
}

double CReportSeries::GetValue(int32_t index, int32_t fieldId)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_reports.size())
        return 0.0;
    const int32_t pos = fieldId - kFirstIndicatorId;
    if (pos < 0 || pos >= kIndicatorCount)
        return 0.0;
    return m_reports[static_cast<std::size_t>(index)].values[static_cast<std::size_t>(pos)];
}

} // namespace terminal
