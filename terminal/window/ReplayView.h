// CReplayView: a replayed statement in the result view ("交割单回测"): the
// account's index beside the strategy's 900001 and a benchmark in one
// chart, all three from 1000 on the account's first day, with the fee check
// below. It reads the files the replay leaves (AccountIdx.dat and 费用核对.txt
// in the home's replay folder), the custom index file and the benchmark's
// closes; CompareLines is the chart's arithmetic, without a window.
#pragma once

#include "analytics/RunData.h"

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;

namespace terminal {

struct SCompareLine {
    std::string name;           // UTF-8, as the legend says it
    std::vector<double> values; // one per axis date; NaN where the line has none
};

// A series to set beside the account: a name and its values by date.
struct SCompareSeries {
    std::string name;           // UTF-8
    std::vector<int32_t> dates; // ascending yyyymmdd
    std::vector<double> values;
};

// The lines on the account's dates: the account as it is (its index starts
// at 1000), every other series scaled to the account's value on the first
// day both have, each day its last value on or before it. A series without
// a day in the account's span has no line (it is left out).
std::vector<SCompareLine> CompareLines(const std::vector<analytics::SIndexDay>& account,
                                       const std::vector<SCompareSeries>& others);

// The strategy's index file as the line "策略 900001"; false when it is
// missing or cannot be read.
bool StrategySeries(const std::filesystem::path& indexFile, SCompareSeries& out);

// Each line's name and last value ("账户 1030.00，上证指数 …").
QString LastValuesText(const std::vector<SCompareLine>& lines);

class CCompareChart;

// Draws primary on chart beside the strategy's 900001 (when its index file
// can be read) and the benchmark, all from primary's first day, and keeps
// the axis dates and lines drawn. primaryName, when given, names primary's
// line. Returns the title's end: the lines' last values and, without a
// strategy yet, where to make one.
QString PlotBeside(const std::vector<analytics::SIndexDay>& primary, const char* primaryName,
                   const std::filesystem::path& strategyIndex, const SCompareSeries& benchmark,
                   CCompareChart& chart, std::vector<int32_t>& dates, std::vector<SCompareLine>& lines);

class CCompareChart final : public QWidget {
    Q_OBJECT
public:
    explicit CCompareChart(QWidget* parent = nullptr);
    void SetLines(std::vector<int32_t> dates, std::vector<SCompareLine> lines);
    QSize minimumSizeHint() const override { return {360, 220}; }
    // The lines' colours, in their order.
    static QColor LineColor(std::size_t line);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<int32_t> m_dates;
    std::vector<SCompareLine> m_lines;
};

class CReplayView final : public QWidget {
    Q_OBJECT
public:
    explicit CReplayView(QWidget* parent = nullptr);

    // The account from folder (the replay's), the strategy from its index
    // file (may be missing), the benchmark as given; false with error when
    // the account's index cannot be read.
    bool Load(const std::filesystem::path& folder, const std::filesystem::path& strategyIndex,
              const SCompareSeries& benchmark, std::string& error);

    const std::vector<SCompareLine>& Lines() const { return m_lines; }
    const std::vector<int32_t>& Dates() const { return m_dates; }
    CCompareChart* Chart() const { return m_chart; }
    QLabel* Title() const { return m_title; }
    QPlainTextEdit* FeeCheck() const { return m_fees; }

private:
    std::vector<int32_t> m_dates;
    std::vector<SCompareLine> m_lines;
    QLabel* m_title;
    CCompareChart* m_chart;
    QPlainTextEdit* m_fees;
};

} // namespace terminal
