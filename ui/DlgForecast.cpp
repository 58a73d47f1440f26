// The forecast page: its fields, the simulation on its own thread, the file
// it leaves for the result view, and the fan and figures it draws.
#include "ui/DlgForecast.h"

#include "analytics/ForecastJson.h"
#include "analytics/ReportFile.h"
#include "analytics/RunReader.h"
#include "common/Text.h"
#include "index/IndexFile.h"
#include "platform/Controls.h"
#include "platform/DcStateGuard.h"
#include "platform/PageStyle.h"
#include "platform/Platform.h"
#include "res/Templates.h"
#include "ui/SettingsStore.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

using platform::CPoint;
using platform::CRect;

namespace {

constexpr platform::COLORREF kBackground = platform::Rgb(240, 240, 240);
constexpr platform::COLORREF kOuterBand = platform::Rgb(246, 200, 200);
constexpr platform::COLORREF kInnerBand = platform::Rgb(236, 140, 140);
constexpr platform::COLORREF kMedian = platform::Rgb(214, 39, 40);
constexpr const char* kMsgNoRun = "请先在「历史回测」生成指数（900001），再预测它的未来。";

template <typename T>
bool Number(std::string text, T& out)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && ptr == end;
}

std::string Percent(double fraction, int decimals = 1)
{
    if (!std::isfinite(fraction))
        return "—";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f%%", decimals, fraction * 100);
    return text;
}

} // namespace

std::string ForecastFilePath(std::string_view hostDirGbk)
{
    std::string path = IndexFilePath(hostDirGbk);
    return path.substr(0, path.size() - 4) + ".forecast.json";
}

bool ParseForecastPage(const SForecastPageInput& in, analytics::SRunForecastRequest& request,
                       std::string& message)
{
    double years = 0;
    if (!Number(in.years, years) || !(years > 0 && years <= 50)) {
        message = "预测年数应在 0 到 50 年之间。";
        return false;
    }
    request.days = std::max(1, static_cast<int>(std::lround(years * analytics::kForecastDaysPerYear)));
    if (!Number(in.paths, request.paths) || request.paths < 1 || request.paths > 1000000) {
        message = "模拟路径应为 1 到 1000000 条。";
        return false;
    }
    if (!Number(in.seed, request.seed)) {
        message = "随机种子应为非负整数。";
        return false;
    }
    request.shares.clear();
    std::string text = in.shares;
    // Full-width commas as typed with a Chinese input method.
    for (std::size_t at; (at = text.find("，")) != std::string::npos;)
        text.replace(at, std::string("，").size(), ",");
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string part = text.substr(start, comma - start);
        start = comma + 1;
        if (part.find_first_not_of(' ') == std::string::npos)
            continue;
        double pct = 0;
        if (!Number(part, pct) || !(pct >= 0 && pct <= 100) || request.shares.size() == 8) {
            message = "比较权益比例应为 0 到 100 之间的百分数，以逗号分开，最多 8 个。";
            return false;
        }
        request.shares.push_back(pct / 100.0);
    }
    if (!Number(in.block, request.blockLength) || !(request.blockLength == 0 || request.blockLength >= 1)) {
        message = "平均块长应为 0（自动）或至少 1 天。";
        return false;
    }
    int year = 0;
    if (!Number(in.scenarioYear, year) || !(year == 0 || (year >= 1900 && year <= 2100))) {
        message = "重演年份应为 0 或一个年份，如 2015。";
        return false;
    }
    request.scenarioFrom = year ? year * 10000 + 101 : 0;
    request.scenarioTo = year ? year * 10000 + 1231 : 0;
    request.fromBenchmark = in.fromBenchmark;
    return true;
}

CDlgForecast::CDlgForecast(const SModuleHost& host) : m_host(host)
{
    m_penLine.CreateSolidPen(1, platform::kLineColor);
}

CDlgForecast::~CDlgForecast()
{
    Wait();
}

bool CDlgForecast::CreateFromTemplate(host::HostWnd owner, host::HModuleInstance instance)
{
    return platform::CDialog::CreateFromTemplate(res::kIddForecast, owner, instance);
}

bool CDlgForecast::OnInitDialog()
{
    platform::CDialog::OnInitDialog();
    platform::CreatePageFont(m_font, platform::FW_NORMAL);
    SetDlgItemText(kIdStatus, "结果也显示在终端结果窗口的「未来回测」页。");
    return true;
}

void CDlgForecast::OnDestroy()
{
    m_stop = 1;
    Wait();
    KillTimer(kTimerPoll);
    m_font.DeleteObject();
}

void CDlgForecast::Wait()
{
    if (m_worker.joinable())
        m_worker.join();
}

void CDlgForecast::OnClicked(int id)
{
    if (id == kIdRun)
        StartForecast();
}

bool CDlgForecast::StartForecast()
{
    if (m_running)
        return false;
    SForecastPageInput input;
    input.years = GetDlgItemText(kIdYears);
    input.paths = GetDlgItemText(kIdPaths);
    input.seed = GetDlgItemText(kIdSeed);
    input.shares = GetDlgItemText(kIdShares);
    input.block = GetDlgItemText(kIdBlock);
    input.scenarioYear = GetDlgItemText(kIdScenario);
    if (auto* check = GetDlgItemAs<platform::CButton>(kIdFromBenchmark))
        input.fromBenchmark = check->GetCheck() == 1;
    analytics::SRunForecastRequest request;
    std::string message;
    if (!ParseForecastPage(input, request, message)) {
        platform::HostMessageBox(message);
        return false;
    }

    // The last run: its index file and the settings it was started with.
    const std::string hostDir = HostDirectory(m_host.root);
    std::vector<analytics::SIndexDay> days;
    std::string error;
    if (hostDir.empty() ||
        !analytics::ReadIndexFile(common::GbkPathToFs(IndexFilePath(hostDir)).string(), days, error) ||
        days.size() < 2) {
        platform::HostMessageBox(kMsgNoRun);
        return false;
    }
    host::IFieldDictionary* dictionary =
        m_host.finance != nullptr ? m_host.finance->GetFieldDictionary() : nullptr;
    const SStoredSettings stored = CSettingsStore(m_host.configStore).Load(dictionary);
    SCalcSettings settings{};
    settings.configure = stored.configure;
    settings.condition = stored.condition;
    analytics::SForecastRules rules;
    if (stored.hasConfigure && stored.hasCondition) {
        rules = analytics::RulesFromSettings(settings, days);
    } else {
        rules.equityShare = analytics::FirstDayEquityShare(days);
        rules.fixedIncomeRate = analytics::ImpliedFixedIncomeRate(days);
    }
    analytics::SBenchmarkSeries benchmark;
    if (request.fromBenchmark && m_host.goodsDirectory != nullptr)
        benchmark = analytics::BenchmarkFromGoods(m_host.goodsDirectory->FindGoods(analytics::kDefaultBenchmarkCode));

    Wait();
    m_running = true;
    m_stop = 0;
    SetDlgItemText(kIdStatus, "正在模拟……");
    if (CWnd* run = GetDlgItem(kIdRun))
        run->EnableWindow(false);
    const std::string forecastFile = common::GbkPathToFs(ForecastFilePath(hostDir)).string();
    m_worker = std::thread([this, days = std::move(days), rules, benchmark = std::move(benchmark), request,
                            forecastFile] {
        auto result = std::make_unique<analytics::SForecastResult>();
        analytics::SForecastSource source;
        std::string why;
        if (analytics::ForecastRun(days, rules, &benchmark, request, *result, source, why, &m_stop)) {
            const std::string text = analytics::ForecastToJson(*result, source).dump(1) + "\n";
            if (!analytics::WriteReportFile(forecastFile, text, why))
                why = "预测结果文件写入失败：" + why;
        } else {
            result.reset();
        }
        std::lock_guard lock(m_mutex);
        m_pending = std::move(result);
        m_pendingSource = source;
        m_error = why;
        m_running = false;
    });
    SetTimer(kTimerPoll, 100);
    return true;
}

void CDlgForecast::OnTimer(int id)
{
    if (id == kTimerPoll && !m_running)
        Finish();
}

void CDlgForecast::Finish()
{
    KillTimer(kTimerPoll);
    Wait();
    std::string error;
    {
        std::lock_guard lock(m_mutex);
        if (m_pending)
            m_shown = std::move(m_pending);
        error = m_error;
    }
    if (CWnd* run = GetDlgItem(kIdRun))
        run->EnableWindow(true);
    if (!error.empty()) {
        SetDlgItemText(kIdStatus, error);
    } else if (m_shown) {
        char text[256];
        std::snprintf(text, sizeof text, "%d 条路径 × %d 个交易日，平均块长 %.1f 天。结果也显示在终端结果窗口的「未来回测」页。",
                      m_shown->paths, m_shown->days, m_shown->blockLength);
        SetDlgItemText(kIdStatus, text);
    }
    Invalidate(true);
}

void CDlgForecast::OnPaint(platform::CDC& dc)
{
    platform::CDcStateGuard state(dc);
    CRect client;
    GetClientRect(&client);
    // Opaque: the page lies over the main dialog's other panels.
    dc.FillSolidRect(client, kBackground);
    if (!m_shown || m_shown->shares.empty())
        return;
    platform::SelectPageStyle(dc, m_penLine, m_font);
    const int top = GetDlgItemRect(kIdRun).bottom + platform::ScaleDpi(14);
    const int split = top + (client.bottom - top) * 11 / 20;
    PaintFan(dc, CRect(client.left + platform::ScaleDpi(50), top, client.right - platform::ScaleDpi(16),
                       split - platform::ScaleDpi(22)));
    PaintTable(dc, CRect(client.left + platform::ScaleDpi(12), split, client.right - platform::ScaleDpi(12),
                         client.bottom - platform::ScaleDpi(6)));
}

// The first share's fan: the 5-95 and 25-75 bands and the median, against
// the start's level, with the year on the axis.
void CDlgForecast::PaintFan(platform::CDC& dc, const CRect& box)
{
    const analytics::SForecastShare& share = m_shown->shares.front();
    const auto& bands = share.bands;
    if (bands.empty() || box.Width() < 20 || box.Height() < 20)
        return;
    double lo = m_shown->startValue, hi = m_shown->startValue;
    for (const auto& day : bands) {
        lo = std::min(lo, day[0]);
        hi = std::max(hi, day[4]);
    }
    if (!(hi > lo))
        hi = lo + 1;
    const int n = static_cast<int>(bands.size());
    auto x = [&](int d) { return box.left + static_cast<int>(static_cast<int64_t>(box.Width()) * (d + 1) / n); };
    auto y = [&](double v) { return box.bottom - static_cast<int>((v - lo) / (hi - lo) * box.Height()); };
    // A polygon per band: up the lower edge, back along the upper.
    // Segments of a few pixels: a line ends short of its last pixel.
    const int step = std::max(1, 3 * n / std::max(1, box.Width()));
    auto fill = [&](std::size_t low, std::size_t high, platform::COLORREF color) {
        std::vector<CPoint> points;
        points.push_back({box.left, y(m_shown->startValue)});
        for (int d = 0; d < n; d += step)
            points.push_back({x(d), y(bands[d][low])});
        points.push_back({x(n - 1), y(bands[n - 1][low])});
        points.push_back({x(n - 1), y(bands[n - 1][high])});
        for (int d = (n - 1) / step * step; d >= 0; d -= step)
            points.push_back({x(d), y(bands[d][high])});
        platform::CRgn region;
        region.CreatePolygonRgn(points.data(), static_cast<int>(points.size()), platform::ALTERNATE);
        platform::CBrush brush(color);
        dc.FillRgn(&region, &brush);
    };
    fill(0, 4, kOuterBand);
    fill(1, 3, kInnerBand);
    platform::CPen median;
    median.CreateSolidPen(2, kMedian);
    dc.SelectObject(&median);
    // Twice, a pixel apart: each pass leaves its segments' last pixels out.
    for (int shift : {0, 1}) {
        dc.MoveTo(box.left + shift, y(m_shown->startValue));
        for (int d = 0; d < n; d += step)
            dc.LineTo(x(d) + shift, y(bands[d][2]));
        dc.LineTo(x(n - 1), y(bands[n - 1][2]));
    }
    dc.SelectObject(&m_penLine);
    dc.MoveTo(box.left, y(m_shown->startValue));
    dc.LineTo(box.right, y(m_shown->startValue));
    dc.MoveTo(box.left, box.top);
    dc.LineTo(box.left, box.bottom);
    dc.LineTo(box.right, box.bottom);
    char text[160];
    const int h = platform::ScaleDpi(14);
    for (double v : {lo, m_shown->startValue, hi}) {
        if (v == m_shown->startValue && (y(lo) - y(v) < h || y(v) - y(hi) < h))
            continue; // too close to an end's label
        std::snprintf(text, sizeof text, "%.0f", v);
        dc.DrawText(text, CRect(box.left - platform::ScaleDpi(48), y(v) - h / 2, box.left - 4, y(v) + h / 2),
                    platform::DT_RIGHT | platform::DT_VCENTER | platform::DT_SINGLELINE);
    }
    const int years = std::max(1, n / analytics::kForecastDaysPerYear);
    for (int k = 1; k <= years; ++k) {
        const int d = std::min(n, k * analytics::kForecastDaysPerYear) - 1;
        std::snprintf(text, sizeof text, "%d年", k);
        dc.DrawText(text, CRect(x(d) - 30, box.bottom + 2, x(d) + 30, box.bottom + 2 + h),
                    platform::DT_CENTER | platform::DT_SINGLELINE);
    }
    std::snprintf(text, sizeof text, "权益 %.0f%%：浅色 5%%–95%%，深色 25%%–75%%，红线为中位", share.equityShare * 100);
    dc.DrawText(text, CRect(box.left + 6, box.top, box.right, box.top + h), platform::DT_SINGLELINE);
}

// Every share's figures side by side.
void CDlgForecast::PaintTable(platform::CDC& dc, const CRect& box)
{
    const auto& shares = m_shown->shares;
    std::vector<std::pair<std::string, std::vector<std::string>>> rows;
    auto add = [&](std::string label, auto cell) {
        std::vector<std::string> cells;
        cells.reserve(shares.size());
        for (const auto& s : shares)
            cells.push_back(cell(s));
        rows.emplace_back(std::move(label), std::move(cells));
    };
    char v[64];
    add("", [&](const auto& s) { return Percent(s.equityShare, 0) + " 权益"; });
    add("年化收益 中位 (5%–95%)", [&](const auto& s) {
        return Percent(s.annualReturn.percentiles[2]) + " (" + Percent(s.annualReturn.percentiles[0]) + "–" +
               Percent(s.annualReturn.percentiles[4]) + ")";
    });
    add("最大回撤 中位 / 95%", [&](const auto& s) {
        return Percent(s.maxDrawdown.percentiles[2]) + " / " + Percent(s.maxDrawdown.percentiles[4]);
    });
    add("期末指数 中位", [&](const auto& s) {
        std::snprintf(v, sizeof v, "%.0f", s.endValue.percentiles[2]);
        return std::string(v);
    });
    add("期末低于起点的概率", [&](const auto& s) { return Percent(s.probEndBelowStart); });
    add("回撤超过 10% / 20% / 30%", [&](const auto& s) {
        return Percent(s.probDrawdownBeyond[0], 0) + " / " + Percent(s.probDrawdownBeyond[1], 0) + " / " +
               Percent(s.probDrawdownBeyond[2], 0);
    });
    add("回本超过 1 / 2 / 3 年", [&](const auto& s) {
        return Percent(s.probRecoveryLonger[0], 0) + " / " + Percent(s.probRecoveryLonger[1], 0) + " / " +
               Percent(s.probRecoveryLonger[2], 0);
    });
    const int rowHeight = std::max(platform::ScaleDpi(16), box.Height() / static_cast<int>(rows.size() + 1));
    const int labelWidth = platform::ScaleDpi(170);
    const int column = (box.Width() - labelWidth) / static_cast<int>(shares.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int top = box.top + static_cast<int>(r) * rowHeight;
        dc.DrawText(rows[r].first, CRect(box.left, top, box.left + labelWidth, top + rowHeight),
                    platform::DT_VCENTER | platform::DT_SINGLELINE);
        for (std::size_t c = 0; c < shares.size(); ++c) {
            const int left = box.left + labelWidth + static_cast<int>(c) * column;
            dc.DrawText(rows[r].second[c], CRect(left, top, left + column, top + rowHeight),
                        platform::DT_CENTER | platform::DT_VCENTER | platform::DT_SINGLELINE);
        }
        dc.MoveTo(box.left, top + rowHeight);
        dc.LineTo(box.right, top + rowHeight);
    }
}
