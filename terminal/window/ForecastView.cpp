// The forecast's fan and figures in the result view.
#include "terminal/window/ForecastView.h"

#include "analytics/ForecastJson.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace terminal {

namespace {

QString Percent(double fraction, int decimals = 1)
{
    if (!std::isfinite(fraction))
        return QStringLiteral("—");
    return QString::number(fraction * 100, 'f', decimals) + QStringLiteral(" %");
}

} // namespace

CFanChart::CFanChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("forecastFan"));
}

void CFanChart::SetShare(const analytics::SForecastShare* share, double startValue)
{
    m_share = share;
    m_start = startValue;
    update();
}

void CFanChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!m_share || m_share->bands.empty())
        return;
    const auto& bands = m_share->bands;
    double lo = m_start, hi = m_start;
    for (const auto& day : bands) {
        lo = std::min(lo, day[0]);
        hi = std::max(hi, day[4]);
    }
    if (!(hi > lo))
        hi = lo + 1;
    const QRectF box(56, 12, std::max(10, width() - 72), std::max(10, height() - 40));
    const int n = static_cast<int>(bands.size());
    auto x = [&](int d) { return box.left() + box.width() * (d + 1) / n; };
    auto y = [&](double v) { return box.bottom() - (v - lo) / (hi - lo) * box.height(); };
    auto band = [&](std::size_t low, std::size_t high, const QColor& color) {
        QPainterPath path(QPointF(box.left(), y(m_start)));
        for (int d = 0; d < n; ++d)
            path.lineTo(x(d), y(bands[d][low]));
        for (int d = n - 1; d >= 0; --d)
            path.lineTo(x(d), y(bands[d][high]));
        path.closeSubpath();
        p.fillPath(path, color);
    };
    p.setRenderHint(QPainter::Antialiasing);
    band(0, 4, QColor(214, 39, 40, 50));
    band(1, 3, QColor(214, 39, 40, 110));
    QPainterPath median(QPointF(box.left(), y(m_start)));
    for (int d = 0; d < n; ++d)
        median.lineTo(x(d), y(bands[d][2]));
    p.setPen(QPen(QColor(214, 39, 40), 1.6));
    p.drawPath(median);
    p.setPen(QPen(QColor(136, 136, 136), 1, Qt::DashLine));
    p.drawLine(QPointF(box.left(), y(m_start)), QPointF(box.right(), y(m_start)));
    p.setPen(QColor(160, 160, 160));
    p.drawLine(box.bottomLeft(), box.bottomRight());
    p.drawLine(box.bottomLeft(), box.topLeft());
    p.setPen(Qt::black);
    for (double v : {lo, m_start, hi})
        if (v != m_start || (y(lo) - y(v) >= 16 && y(v) - y(hi) >= 16))
            p.drawText(QRectF(0, y(v) - 8, box.left() - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(v, 'f', 0));
    const int years = n / analytics::kForecastDaysPerYear;
    const int every = std::max(1, years / 10);
    for (int k = every; k <= years; k += every)
        p.drawText(QRectF(x(k * analytics::kForecastDaysPerYear - 1) - 30, box.bottom() + 4, 60, 16),
                   Qt::AlignHCenter, QStringLiteral("%1年").arg(k));
}

CForecastView::CForecastView(QWidget* parent)
    : QWidget(parent), m_title(new QLabel(this)), m_shares(new QComboBox(this)), m_fan(new CFanChart(this)),
      m_table(new QTableWidget(this))
{
    setObjectName(QStringLiteral("forecastView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addWidget(m_shares);
    layout->addWidget(m_fan, 3);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_table, 2);
    connect(m_shares, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_fan->SetShare(i >= 0 && i < static_cast<int>(m_result.shares.size()) ? &m_result.shares[i] : nullptr,
                        m_result.startValue);
    });
}

void CForecastView::Show(analytics::SForecastResult result, const analytics::SForecastSource& source)
{
    m_result = std::move(result);
    QString title = QStringLiteral("%1 条模拟路径，%2 年（%3 个交易日），随机种子 %4；从%5的 %6 个日收益做平稳块自助抽样，平均块长 %7 天")
                        .arg(m_result.paths)
                        .arg(m_result.days / double(analytics::kForecastDaysPerYear), 0, 'f', 1)
                        .arg(m_result.days)
                        .arg(m_result.seed)
                        .arg(source.history == "benchmark" ? QStringLiteral("基准") : QStringLiteral("策略权益部分"))
                        .arg(m_result.historyDays)
                        .arg(m_result.blockLength, 0, 'f', 1);
    if (source.scenarioFrom)
        title += QStringLiteral("；每条路径先重演 %1 至 %2").arg(source.scenarioFrom).arg(source.scenarioTo);
    m_title->setText(title + QStringLiteral("。阴影为 5–95 % 与 25–75 % 的路径范围，红线为中位。"));

    const auto& shares = m_result.shares;
    m_table->clear();
    m_table->setColumnCount(static_cast<int>(shares.size()) + 1);
    QStringList headers{QStringLiteral("项目")};
    for (const auto& s : shares)
        headers << QStringLiteral("权益 %1 %").arg(s.equityShare * 100, 0, 'f', 0);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setRowCount(0);
    auto row = [&](const QString& label, auto cell) {
        const int r = m_table->rowCount();
        m_table->insertRow(r);
        m_table->setItem(r, 0, new QTableWidgetItem(label));
        for (std::size_t c = 0; c < shares.size(); ++c)
            m_table->setItem(r, static_cast<int>(c) + 1, new QTableWidgetItem(cell(shares[c])));
    };
    const char* names[] = {"5 %", "25 %", "中位", "75 %", "95 %"};
    for (std::size_t k : {0u, 2u, 4u})
        row(QStringLiteral("年化收益 %1").arg(names[k]), [&](const auto& s) { return Percent(s.annualReturn.percentiles[k]); });
    for (std::size_t k : {2u, 4u})
        row(QStringLiteral("最大回撤 %1").arg(names[k]), [&](const auto& s) { return Percent(s.maxDrawdown.percentiles[k]); });
    for (std::size_t k : {0u, 2u, 4u})
        row(QStringLiteral("期末指数 %1").arg(names[k]),
            [&](const auto& s) { return QString::number(s.endValue.percentiles[k], 'f', 1); });
    row(QStringLiteral("期末低于起点的概率"), [](const auto& s) { return Percent(s.probEndBelowStart); });
    for (std::size_t k = 0; k < analytics::kDrawdownLimits.size(); ++k)
        row(QStringLiteral("回撤超过 %1 % 的概率").arg(analytics::kDrawdownLimits[k] * 100, 0, 'f', 0),
            [&](const auto& s) { return Percent(s.probDrawdownBeyond[k]); });
    for (std::size_t k = 0; k < analytics::kRecoveryYears.size(); ++k)
        row(QStringLiteral("回本超过 %1 年的概率").arg(analytics::kRecoveryYears[k]),
            [&](const auto& s) { return Percent(s.probRecoveryLonger[k]); });
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setStretchLastSection(false);

    m_shares->blockSignals(true);
    m_shares->clear();
    for (const auto& s : shares)
        m_shares->addItem(QStringLiteral("扇形图：权益 %1 %").arg(s.equityShare * 100, 0, 'f', 0));
    m_shares->blockSignals(false);
    m_shares->setCurrentIndex(shares.empty() ? -1 : 0);
    m_fan->SetShare(shares.empty() ? nullptr : &m_result.shares.front(), m_result.startValue);
}

bool CForecastView::Load(const std::filesystem::path& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path.string();
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
    analytics::SForecastResult result;
    analytics::SForecastSource source;
    if (doc.is_discarded()) {
        error = path.string() + " is not JSON";
        return false;
    }
    if (!analytics::ForecastFromJson(doc, result, source, error))
        return false;
    Show(std::move(result), source);
    return true;
}

} // namespace terminal
