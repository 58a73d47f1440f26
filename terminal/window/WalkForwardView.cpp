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
    const QString values =
        PlotBeside(chained, "滚动检验", strategyIndex, benchmark, *m_chart, m_dates, m_lines);
    m_title->setText(QStringLiteral("滚动检验的样本外链式指数（从 1000 点起）%1 至 %2：期末 ")
                         .arg(m_dates.front())
                         .arg(m_dates.back()) +
                     values + QStringLiteral("。其他线都从滚动检验的第一天按同一点数起步。"));
    setToolTip(QString::fromStdString(folder.string()));
    return true;
}

} // namespace terminal
