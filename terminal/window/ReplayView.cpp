// The account beside the strategy and the benchmark, and the fee check.
#include "terminal/window/ReplayView.h"

#include "analytics/RunReader.h"
#include "terminal/replay/ReplayOutputs.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

namespace terminal {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QString Text(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The last value of series on or before date; NaN before its first day.
double ValueOn(const SCompareSeries& series, int32_t date)
{
    const auto after = std::upper_bound(series.dates.begin(), series.dates.end(), date);
    if (after == series.dates.begin())
        return kNaN;
    return series.values[static_cast<std::size_t>(std::distance(series.dates.begin(), after) - 1)];
}

} // namespace

std::vector<SCompareLine> CompareLines(const std::vector<analytics::SIndexDay>& account,
                                       const std::vector<SCompareSeries>& others)
{
    std::vector<SCompareLine> lines;
    SCompareLine own{"账户", {}};
    for (const analytics::SIndexDay& d : account)
        own.values.push_back(d.value);
    lines.push_back(std::move(own));
    for (const SCompareSeries& series : others) {
        if (account.empty())
            break;
        if (series.dates.empty() || series.dates.size() != series.values.size() ||
            series.dates.back() < account.front().date || series.dates.front() > account.back().date)
            continue;
        SCompareLine line{series.name, std::vector<double>(account.size(), kNaN)};
        double scale = kNaN;
        for (std::size_t i = 0; i < account.size(); ++i) {
            const double v = ValueOn(series, account[i].date);
            // Scaled on the first day the series has a value for.
            if (!std::isfinite(scale)) {
                if (!(v > 0))
                    continue;
                scale = account[i].value / v;
            }
            line.values[i] = v * scale;
        }
        if (std::isfinite(scale))
            lines.push_back(std::move(line));
    }
    return lines;
}

QString LastValuesText(const std::vector<SCompareLine>& lines)
{
    QString text;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const double last = lines[k].values.back();
        text += (k ? QStringLiteral("，") : QString()) + Text(lines[k].name) + QStringLiteral(" ") +
                (std::isfinite(last) ? QString::number(last, 'f', 2) : QStringLiteral("—"));
    }
    return text;
}

bool StrategySeries(const std::filesystem::path& indexFile, SCompareSeries& out)
{
    std::vector<analytics::SIndexDay> days;
    std::string ignored;
    std::error_code ec;
    if (!std::filesystem::exists(indexFile, ec) || !analytics::ReadIndexFile(indexFile.string(), days, ignored))
        return false;
    out = SCompareSeries{"策略 900001", {}, {}};
    for (const analytics::SIndexDay& d : days) {
        out.dates.push_back(d.date);
        out.values.push_back(d.value);
    }
    return true;
}

QString PlotBeside(const std::vector<analytics::SIndexDay>& primary, const char* primaryName,
                   const std::filesystem::path& strategyIndex, const SCompareSeries& benchmark,
                   CCompareChart& chart, std::vector<int32_t>& dates, std::vector<SCompareLine>& lines)
{
    std::vector<SCompareSeries> others;
    SCompareSeries strategy;
    if (StrategySeries(strategyIndex, strategy))
        others.push_back(strategy);
    others.push_back(benchmark);
    lines = CompareLines(primary, others);
    if (primaryName != nullptr)
        lines.front().name = primaryName;
    dates.clear();
    for (const analytics::SIndexDay& d : primary)
        dates.push_back(d.date);
    chart.SetLines(dates, lines);
    QString values = LastValuesText(lines);
    if (strategy.dates.empty())
        values += QStringLiteral("。还没有策略的 900001：在模块的「历史回测」运行一次，就会画在这里");
    return values;
}

CCompareChart::CCompareChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("replayChart"));
}

QColor CCompareChart::LineColor(std::size_t line)
{
    static const QColor colors[] = {QColor(214, 39, 40), QColor(31, 119, 180), QColor(110, 110, 110)};
    return colors[line % std::size(colors)];
}

void CCompareChart::SetLines(std::vector<int32_t> dates, std::vector<SCompareLine> lines)
{
    m_dates = std::move(dates);
    m_lines = std::move(lines);
    update();
}

void CCompareChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int n = static_cast<int>(m_dates.size());
    if (n < 1 || m_lines.empty())
        return;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const SCompareLine& line : m_lines)
        for (double v : line.values)
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    if (!(hi > lo)) {
        lo -= 1;
        hi += 1;
    }
    const QRectF box(60, 26, std::max(10, width() - 76), std::max(10, height() - 50));
    auto x = [&](int i) { return n > 1 ? box.left() + box.width() * i / (n - 1) : box.center().x(); };
    auto y = [&](double v) { return box.bottom() - (v - lo) / (hi - lo) * box.height(); };
    p.setPen(QPen(QColor(160, 160, 160), 1));
    p.drawLine(box.bottomLeft(), box.bottomRight());
    p.drawLine(box.bottomLeft(), box.topLeft());
    p.setPen(QPen(QColor(136, 136, 136), 1, Qt::DashLine));
    if (1000 > lo && 1000 < hi)
        p.drawLine(QPointF(box.left(), y(1000)), QPointF(box.right(), y(1000)));
    p.setPen(Qt::black);
    for (double v : {lo, hi})
        p.drawText(QRectF(0, y(v) - 8, box.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(v, 'f', 1));
    p.drawText(QRectF(box.left(), box.bottom() + 4, 120, 16), Qt::AlignLeft, QString::number(m_dates.front()));
    p.drawText(QRectF(box.right() - 120, box.bottom() + 4, 120, 16), Qt::AlignRight,
               QString::number(m_dates.back()));

    p.setRenderHint(QPainter::Antialiasing);
    qreal legend = box.left() + 6;
    for (std::size_t k = 0; k < m_lines.size(); ++k) {
        const SCompareLine& line = m_lines[k];
        QPainterPath path;
        bool started = false;
        for (int i = 0; i < n && i < static_cast<int>(line.values.size()); ++i) {
            const double v = line.values[static_cast<std::size_t>(i)];
            if (!std::isfinite(v))
                continue;
            if (started)
                path.lineTo(x(i), y(v));
            else
                path.moveTo(x(i), y(v));
            started = true;
        }
        p.setPen(QPen(LineColor(k), k == 0 ? 2.0 : 1.4));
        p.drawPath(path);
        // The legend: a stroke in the line's colour and its name.
        p.drawLine(QPointF(legend, 12), QPointF(legend + 18, 12));
        p.setPen(Qt::black);
        const QString name = Text(line.name);
        p.drawText(QPointF(legend + 22, 16), name);
        legend += 34 + p.fontMetrics().horizontalAdvance(name);
    }
}

CReplayView::CReplayView(QWidget* parent)
    : QWidget(parent), m_title(new QLabel(this)), m_chart(new CCompareChart(this)),
      m_fees(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("replayView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addWidget(m_chart, 3);
    m_fees->setReadOnly(true);
    layout->addWidget(m_fees, 1);
}

bool CReplayView::Load(const std::filesystem::path& folder, const std::filesystem::path& strategyIndex,
                       const SCompareSeries& benchmark, std::string& error)
{
    std::vector<analytics::SIndexDay> account;
    if (!analytics::ReadIndexFile((folder / replay::kAccountIndexFile).string(), account, error))
        return false;
    if (account.empty()) {
        error = (folder / replay::kAccountIndexFile).string() + ": no days";
        return false;
    }
    const QString values = PlotBeside(account, nullptr, strategyIndex, benchmark, *m_chart, m_dates, m_lines);
    m_title->setText(QStringLiteral("账户指数（时间加权，从 1000 点起）%1 至 %2：期末 ")
                         .arg(m_dates.front())
                         .arg(m_dates.back()) +
                     values + QStringLiteral("。三条线都从账户的第一天按同一点数起步。"));

    std::ifstream in(folder / replay::kFeeCheckFile, std::ios::binary);
    const std::string fees((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    m_fees->setPlainText(QStringLiteral("费用核对（%1）：\n").arg(Text((folder / replay::kFeeCheckFile).string())) +
                         Text(fees));
    return true;
}

} // namespace terminal
