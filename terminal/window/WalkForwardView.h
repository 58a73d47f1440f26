// CWalkForwardView: a walk-forward's chained out-of-sample index in the
// result view ("滚动检验"), beside the strategy's 900001 and a benchmark in
// one chart, both scaled to the walk-forward's value on its first day. It
// reads WalkForward.dat (the index file's 40-byte records) from the folder
// `sweep --walk-forward` wrote.
#pragma once

#include "terminal/window/ReplayView.h"

#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

class QLabel;

namespace terminal {

class CWalkForwardView final : public QWidget {
    Q_OBJECT
public:
    explicit CWalkForwardView(QWidget* parent = nullptr);

    // The chained index from folder, the strategy from its index file (may
    // be missing), the benchmark as given; false with error when the
    // chained index cannot be read or has no days.
    bool Load(const std::filesystem::path& folder, const std::filesystem::path& strategyIndex,
              const SCompareSeries& benchmark, std::string& error);

    const std::vector<SCompareLine>& Lines() const { return m_lines; }
    const std::vector<int32_t>& Dates() const { return m_dates; }
    CCompareChart* Chart() const { return m_chart; }
    QLabel* Title() const { return m_title; }

private:
    std::vector<int32_t> m_dates;
    std::vector<SCompareLine> m_lines;
    QLabel* m_title;
    CCompareChart* m_chart;
};

} // namespace terminal
