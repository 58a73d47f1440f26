// A walk-forward's chained index beside the strategy and the benchmark.
#include "terminal/window/WalkForwardView.h"

#include "analytics/RunReader.h"
#include "terminal/sweep/WalkForward.h"

#include <QLabel>
#include <QVBoxLayout>

namespace terminal {

CWalkForwardView::CWalkForwardView(QWidget* parent)
    : QWidget(parent), m_title(new QLabel(this)), m_chart(new CCompareChart(this))
{
    setObjectName(QStringLiteral("walkForwardView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addWidget(m_chart, 1);
}

bool CWalkForwardView::Load(const std::filesystem::path& folder, const std::filesystem::path& strategyIndex,
                            const SCompareSeries& benchmark, std::string& error)
{
    const std::filesystem::path file = folder / sweep::kWalkForwardIndex;
    std::vector<analytics::SIndexDay> chained;
    if (!analytics::ReadIndexFile(file.string(), chained, error))
        return false;
    if (chained.empty()) {
        error = file.string() + ": no days";
        return false;
    }
    std::vector<SCompareSeries> others;
    SCompareSeries strategy;
    if (StrategySeries(strategyIndex, strategy))
        others.push_back(strategy);
    others.push_back(benchmark);
    m_lines = CompareLines(chained, others);
    m_lines.front().name = "滚动检验";
    m_dates.clear();
    for (const analytics::SIndexDay& d : chained)
        m_dates.push_back(d.date);
    m_chart->SetLines(m_dates, m_lines);

    QString title = QStringLiteral("滚动检验的样本外链式指数（从 1000 点起）%1 至 %2：期末 ")
                        .arg(m_dates.front())
                        .arg(m_dates.back());
    title += LastValuesText(m_lines);
    if (strategy.dates.empty())
        title += QStringLiteral("。还没有策略的 900001：在模块的「历史回测」运行一次，就会画在这里");
    m_title->setText(title + QStringLiteral("。其他线都从滚动检验的第一天按同一点数起步。"));
    setToolTip(QString::fromStdString(folder.string()));
    return true;
}

} // namespace terminal
