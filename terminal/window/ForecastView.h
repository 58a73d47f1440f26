// CForecastView: a forecast in the result view ("未来回测"): the fan of one
// equity share (chosen above it) and every share's figures side by side.
// It reads the document the dialog's forecast page or `forecast --json`
// writes (analytics/ForecastJson.h).
#pragma once

#include "analytics/Forecast.h"

#include <QWidget>

#include <filesystem>
#include <string>

class QComboBox;
class QLabel;
class QTableWidget;

namespace terminal {

// The fan: the 5-95 % and 25-75 % bands, the median and the start's level.
class CFanChart final : public QWidget {
    Q_OBJECT
public:
    explicit CFanChart(QWidget* parent = nullptr);
    void SetShare(const analytics::SForecastShare* share, double startValue);
    QSize minimumSizeHint() const override { return {320, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const analytics::SForecastShare* m_share = nullptr;
    double m_start = 1000;
};

class CForecastView final : public QWidget {
    Q_OBJECT
public:
    explicit CForecastView(QWidget* parent = nullptr);

    void Show(analytics::SForecastResult result, const analytics::SForecastSource& source);
    // Reads the forecast file; false with error set when it is not one.
    bool Load(const std::filesystem::path& path, std::string& error);

    const analytics::SForecastResult& Result() const { return m_result; }
    QTableWidget* Table() const { return m_table; }
    QComboBox* Shares() const { return m_shares; }
    CFanChart* Fan() const { return m_fan; }

private:
    analytics::SForecastResult m_result;
    QLabel* m_title;
    QComboBox* m_shares;
    CFanChart* m_fan;
    QTableWidget* m_table;
};

} // namespace terminal
