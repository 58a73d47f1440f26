// The HTML report: one page template (kPage) whose slots are filled with the
// run's tables, already formatted and escaped; the charts are drawn in the
// page by the inlined chart library from a JSON block of the run's series.
#include "analytics/HtmlReport.h"

#include "analytics/FigureText.h"
#include "analytics/ForecastJson.h"
#include "analytics/PageTemplate.h"
#include "common/Text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <map>

namespace analytics {

namespace {

constexpr const char* kStyle = R"CSS(
*{box-sizing:border-box}
body{margin:0;background:#f4f5f7;color:#222;font:14px/1.5 "PingFang SC","Microsoft YaHei","WenQuanYi Zen Hei","Noto Sans CJK SC",sans-serif}
main{max-width:1320px;margin:0 auto;padding:16px}
h1{font-size:22px;margin:0 0 4px}
h2{font-size:16px;margin:0 0 8px}
.sub{color:#666;margin:0 0 12px}
.panel{background:#fff;border-radius:6px;padding:12px 14px;margin:0 0 14px;box-shadow:0 1px 2px rgba(0,0,0,.08)}
.cards{display:grid;grid-template-columns:repeat(auto-fill,minmax(150px,1fr));gap:10px;margin:0 0 14px}
.card{background:#fff;border-radius:6px;padding:10px 12px;box-shadow:0 1px 2px rgba(0,0,0,.08)}
.card .k{color:#666;font-size:13px}
.card .v{font-size:21px;font-weight:600}
.up{color:#d62728}.down{color:#1a9641}
.grid{display:grid;grid-template-columns:minmax(0,1fr) minmax(0,1fr);gap:14px}
.grid>.panel{margin:0;min-width:0}
.wide{grid-column:1/-1}
.chart{width:100%;height:340px}
.scroll{overflow-x:auto}
table{border-collapse:collapse;width:100%}
th,td{padding:4px 8px;border-bottom:1px solid #eee;text-align:right;white-space:nowrap}
th:first-child,td:first-child{text-align:left}
td.t,th.t{text-align:left;white-space:normal}
thead th{background:#fafafa;color:#555;font-weight:600}
.settings{display:grid;grid-template-columns:repeat(auto-fill,minmax(300px,1fr));gap:2px 18px}
.settings div{border-bottom:1px solid #eee;padding:3px 0}
.settings .k{color:#666;display:inline-block;min-width:7.5em;margin-right:.6em}
.note{color:#888}
footer{color:#999;font-size:12px;text-align:center;margin:8px 0 20px}
@media (max-width:820px){.grid{grid-template-columns:minmax(0,1fr)}.chart{height:300px}main{padding:10px}}
@media (max-width:480px){.card .v{font-size:18px}.cards{grid-template-columns:repeat(2,1fr)}th,td{padding:3px 5px}body{font-size:13px}td{white-space:normal}}
/* On paper the drawings scale to their boxes (their view boxes keep the proportions). */
@media print{body{background:#fff;font-size:12px}main{max-width:none;padding:0}
.panel,.card{box-shadow:none;border:1px solid #ddd;break-inside:avoid}
.grid{grid-template-columns:minmax(0,1fr) minmax(0,1fr)}.scroll{overflow:visible}th,td{white-space:normal}
.chart{height:auto}.chart>div{width:100%!important;height:auto!important}
.chart svg{position:static!important;display:block;width:100%!important;height:auto!important}}
)CSS";

// The charts, drawn from the run's series in the JSON block "run-data".
constexpr const char* kScript = R"JS(
(function () {
  'use strict';
  var D = JSON.parse(document.getElementById('run-data').textContent);
  var RED = '#d62728', GREEN = '#1a9641', GREY = '#5470c6';
  var charts = [];
  var FONT = '"PingFang SC","Microsoft YaHei","WenQuanYi Zen Hei","Noto Sans CJK SC",sans-serif';
  function pct(v, d) { return v == null ? '—' : (v * 100).toFixed(d == null ? 2 : d) + ' %'; }
  function make(id, option) {
    var el = document.getElementById(id);
    if (!el) return;
    var chart = echarts.init(el, null, { renderer: 'svg' });
    chart.on('finished', function () { el.setAttribute('data-rendered', '1'); });
    option.animation = false;
    option.textStyle = { fontFamily: FONT };
    chart.setOption(option);
    charts.push(chart);
  }
  var grid = { left: 56, right: 20, top: 36, bottom: 56, containLabel: false };
  var zoom = [{ type: 'inside' }, { type: 'slider', height: 18, bottom: 8 }];
  function indexOption(log) {
    var series = [{ name: D.runName, type: 'line', data: D.index, showSymbol: false,
                    sampling: 'lttb', lineStyle: { width: 1.5 }, color: RED }];
    if (D.benchmark) series.push({ name: D.benchmarkName, type: 'line', data: D.benchmark,
                                   showSymbol: false, sampling: 'lttb', lineStyle: { width: 1.2 },
                                   color: GREY });
    return {
      tooltip: { trigger: 'axis', valueFormatter: function (v) { return v == null ? '—' : v.toFixed(2); } },
      legend: { top: 4 }, grid: grid, dataZoom: zoom,
      xAxis: { type: 'category', data: D.dates, boundaryGap: false },
      yAxis: log ? { type: 'log', logBase: 10, min: function (e) { return Math.floor(e.min * 0.95); },
                   max: function (e) { return Math.ceil(e.max * 1.05); } }
                 : { type: 'value', scale: true },
      series: series
    };
  }
  make('chart-index', indexOption(false));
  make('chart-index-log', indexOption(true));
  make('chart-drawdown', {
    tooltip: { trigger: 'axis', valueFormatter: function (v) { return v.toFixed(2) + ' %'; } },
    grid: grid, dataZoom: zoom,
    xAxis: { type: 'category', data: D.dates, boundaryGap: false },
    yAxis: { type: 'value', max: 0, axisLabel: { formatter: '{value} %' } },
    series: [{ name: '回撤', type: 'line', data: D.underwater, showSymbol: false, sampling: 'lttb',
               color: GREEN, lineStyle: { width: 1 }, areaStyle: { opacity: 0.35 } }]
  });
  make('chart-allocation', {
    tooltip: { trigger: 'axis', valueFormatter: function (v) { return v.toFixed(2) + ' 万元'; } },
    legend: { top: 4 }, grid: grid, dataZoom: zoom,
    xAxis: { type: 'category', data: D.dates, boundaryGap: false },
    yAxis: { type: 'value', axisLabel: { formatter: '{value} 万' } },
    series: D.allocation.map(function (s, i) {
      return { name: s.name, type: 'line', stack: 'assets', data: s.values, showSymbol: false,
               sampling: 'lttb', lineStyle: { width: 0.5 }, areaStyle: { opacity: 0.75 },
               color: ['#e15759', '#f1ce63', '#4e79a7'][i % 3] };
    })
  });
  // A row per year that stays readable however many years the run spans.
  var months = document.getElementById('chart-months');
  if (months) months.style.height = Math.max(240, 90 + 24 * D.years.length) + 'px';
  var limit = 0.01;
  D.months.forEach(function (m) { limit = Math.max(limit, Math.abs(m[2])); });
  make('chart-months', {
    tooltip: { formatter: function (p) {
      return D.years[p.value[1]] + ' 年 ' + (p.value[0] + 1) + ' 月：' + pct(p.value[2]); } },
    grid: { left: 56, right: 20, top: 10, bottom: 70 },
    xAxis: { type: 'category', data: ['1月','2月','3月','4月','5月','6月','7月','8月','9月','10月','11月','12月'],
             splitArea: { show: true } },
    yAxis: { type: 'category', data: D.years, inverse: true, splitArea: { show: true } },
    visualMap: { min: -limit, max: limit, calculable: false, orient: 'horizontal', left: 'center',
                 bottom: 4, itemHeight: 120, text: ['涨', '跌'], precision: 3,
                 formatter: function (v) { return pct(v, 1); },
                 inRange: { color: [GREEN, '#ffffff', RED] } },
    series: [{ name: '月度收益', type: 'heatmap', data: D.months,
               label: { show: true, fontSize: 10, formatter: function (p) { return (p.value[2] * 100).toFixed(1); } } }]
  });
  var yearly = [{ name: D.runName, type: 'bar', data: D.yearly.run, color: RED }];
  if (D.benchmark) yearly.push({ name: D.benchmarkName, type: 'bar', data: D.yearly.benchmark, color: GREY });
  make('chart-years', {
    tooltip: { trigger: 'axis', valueFormatter: function (v) { return pct(v); } },
    legend: { top: 4 }, grid: { left: 56, right: 20, top: 36, bottom: 30 },
    xAxis: { type: 'category', data: D.yearly.years },
    yAxis: { type: 'value', axisLabel: { formatter: function (v) { return (v * 100).toFixed(0) + ' %'; } } },
    series: yearly
  });
  if (D.holdings) make('chart-holdings', {
    tooltip: { trigger: 'axis' }, grid: grid, dataZoom: zoom,
    xAxis: { type: 'category', data: D.dates, boundaryGap: false },
    yAxis: { type: 'value', minInterval: 1 },
    series: [{ name: '持仓数量', type: 'line', step: 'end', data: D.holdings, showSymbol: false,
               color: '#7f6fb0', lineStyle: { width: 1 } }]
  });
  function resize() { charts.forEach(function (c) { c.resize(); }); }
  window.addEventListener('resize', resize);

})();
)JS";

// A figure coloured by its sign: red for a rise, green for a fall.
std::string Signed(double value, const std::string& text)
{
    if (!std::isfinite(value) || value == 0)
        return text;
    return std::string("<span class=\"") + (value > 0 ? "up" : "down") + "\">" + text + "</span>";
}

std::string SignedPercent(double fraction, int decimals = 2)
{
    return Signed(fraction, PercentText(fraction, decimals));
}

std::string Money(double yuan)
{
    if (!std::isfinite(yuan))
        return "—";
    // Thousands separated, as amounts are read.
    std::string text = common::FixedText(yuan, 2);
    std::size_t point = text.find('.');
    const std::size_t start = text[0] == '-' ? 1 : 0;
    for (std::size_t i = point; i > start + 3; i -= 3)
        text.insert(i - 3, 1, ',');
    return text + " 元";
}

std::string DayOf(int32_t yyyymmdd) { return yyyymmdd ? DateText(yyyymmdd) : std::string("—"); }

std::string MonthOf(int32_t yyyymm)
{
    if (yyyymm == 0)
        return "—";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d", yyyymm / 100, yyyymm % 100);
    return buffer;
}

std::string DatedPercent(const SDatedFigure& f, std::string (*date)(int32_t))
{
    if (f.date == 0)
        return "—";
    return SignedPercent(f.value) + "（" + date(f.date) + "）";
}

std::string YearOf(int32_t yyyy) { return yyyy ? std::to_string(yyyy) : std::string("—"); }

// A JSON array of numbers with the given decimals (null without a value):
// the series are long, and full precision would only make the page large.
void AppendNumbers(std::string& out, const std::vector<double>& values, double scale, int decimals)
{
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += ',';
        const double v = values[i] * scale;
        if (!std::isfinite(v)) {
            out += "null";
            continue;
        }
        out += common::FixedText(v, decimals);
    }
    out += ']';
}

} // namespace

std::string_view ReportStyle()
{
    return kStyle;
}

// Text for a JSON string inside a <script> block: no "<" can close it.
std::string ScriptJson(const nlohmann::json& value)
{
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '<')
            out += "\\u003c";
        else if (c == '>')
            out += "\\u003e";
        else if (c == '&')
            out += "\\u0026";
        else
            out += c;
    }
    return out;
}

namespace {

std::string SeriesData(const SRunData& run, const SRunMetrics& m)
{
    std::string d = "{";
    d += "\"runName\":" + ScriptJson("自定义指数 900001");
    d += ",\"benchmarkName\":" +
         ScriptJson(m.benchmarkName.empty() ? m.benchmarkCode : m.benchmarkName + " " + m.benchmarkCode);
    nlohmann::json dates = nlohmann::json::array();
    for (const SIndexDay& day : run.days)
        dates.push_back(DateText(day.date));
    d += ",\"dates\":" + ScriptJson(dates);

    std::vector<double> index;
    index.reserve(run.days.size());
    for (const SIndexDay& day : run.days)
        index.push_back(day.value);
    d += ",\"index\":";
    AppendNumbers(d, index, 1, 2);
    d += ",\"benchmark\":";
    if (m.benchmarkIndex.empty())
        d += "null";
    else
        AppendNumbers(d, m.benchmarkIndex, 1, 2);
    d += ",\"underwater\":";
    AppendNumbers(d, m.underwater, 100, 2);

    // Stocks, free cash and fixed income from the funds report when there is
    // one; else the index records' equity and fixed income.
    d += ",\"allocation\":[";
    std::vector<double> a, b, c;
    const bool funds = run.funds.size() == run.days.size();
    for (std::size_t i = 0; i < run.days.size(); ++i) {
        if (funds) {
            a.push_back(run.funds[i].marketValue);
            b.push_back(run.funds[i].cash);
            c.push_back(run.funds[i].fixedIncome);
        } else {
            a.push_back(run.days[i].equity);
            c.push_back(run.days[i].fixedIncome);
        }
    }
    d += "{\"name\":" + ScriptJson(funds ? "股票市值" : "权益") + ",\"values\":";
    AppendNumbers(d, a, 1e-4, 2);
    d += "}";
    if (funds) {
        d += ",{\"name\":" + ScriptJson("机动资金") + ",\"values\":";
        AppendNumbers(d, b, 1e-4, 2);
        d += "}";
    }
    d += ",{\"name\":" + ScriptJson("固收") + ",\"values\":";
    AppendNumbers(d, c, 1e-4, 2);
    d += "}]";

    // The heat map: [month 0..11, year row, return].
    std::map<int32_t, int> yearRows;
    for (const SPeriodReturn& p : m.months)
        yearRows.emplace(p.period / 100, 0);
    int row = 0;
    nlohmann::json years = nlohmann::json::array();
    for (auto& [year, r] : yearRows) {
        r = row++;
        years.push_back(std::to_string(year));
    }
    d += ",\"years\":" + ScriptJson(years) + ",\"months\":[";
    char buffer[64];
    bool first = true;
    for (const SPeriodReturn& p : m.months) {
        if (!std::isfinite(p.value))
            continue;
        std::snprintf(buffer, sizeof buffer, "%s[%d,%d,", first ? "" : ",", p.period % 100 - 1,
                      yearRows[p.period / 100]);
        d += buffer + common::FixedText(p.value, 5) + "]";
        first = false;
    }
    d += "]";

    std::vector<double> yearRun, yearBench;
    nlohmann::json yearNames = nlohmann::json::array();
    for (const SPeriodReturn& p : m.years) {
        yearNames.push_back(std::to_string(p.period));
        yearRun.push_back(p.value);
        yearBench.push_back(p.benchmark);
    }
    d += ",\"yearly\":{\"years\":" + ScriptJson(yearNames) + ",\"run\":";
    AppendNumbers(d, yearRun, 1, 5);
    d += ",\"benchmark\":";
    AppendNumbers(d, yearBench, 1, 5);
    d += "}";

    d += ",\"holdings\":";
    if (m.holdingsCount.empty()) {
        d += "null";
    } else {
        std::vector<double> counts(m.holdingsCount.begin(), m.holdingsCount.end());
        AppendNumbers(d, counts, 1, 0);
    }
    d += "}";
    return d;
}

void Card(std::string& out, const char* label, const std::string& value)
{
    out += "<div class=\"card\"><div class=\"k\">";
    out += label;
    out += "</div><div class=\"v\">" + value + "</div></div>\n";
}

// Rows of label and figure; the figures are already HTML.
void FigureTable(std::string& out, const char* title,
                 const std::vector<std::pair<const char*, std::string>>& rows)
{
    out += "<section class=\"panel\"><h2>";
    out += title;
    out += "</h2><table>\n";
    for (const auto& [label, value] : rows)
        out += std::string("<tr><td>") + label + "</td><td>" + value + "</td></tr>\n";
    out += "</table></section>\n";
}

// The A-share mode's fill log: every order, refusal and money moved, with
// its fees and the free cash after it; nothing without the mode.
std::string FillsSection(const std::vector<engine::SFill>& fills)
{
    if (fills.empty())
        return {};
    std::string out = "<section class=\"panel wide\"><h2>成交记录（A股实盘规则）</h2><div class=\"scroll\"><table>\n"
           "<thead><tr><th>日期</th><th>代码</th><th class=\"t\">名称</th><th class=\"t\">操作</th>"
           "<th>数量</th><th>价格</th><th>佣金</th><th>印花税</th><th>过户费</th><th>发生金额</th>"
           "<th>资金余额</th><th class=\"t\">备注</th></tr></thead>\n";
    for (const engine::SFill& f : fills) {
        const char* what = f.kind == engine::EFillKind::buy        ? "买入"
                           : f.kind == engine::EFillKind::sell     ? "卖出"
                           : f.kind == engine::EFillKind::refused  ? "未成交"
                           : f.kind == engine::EFillKind::moneyIn  ? "转入"
                           : f.kind == engine::EFillKind::moneyOut ? "转出"
                           : f.kind == engine::EFillKind::dividend ? "红利"
                                                                    : "红股";
        out += "<tr><td>" + DayOf(f.date) + "</td><td>" + HtmlEscape(f.code) + "</td><td class=\"t\">" +
               HtmlEscape(f.name) + "</td><td class=\"t\">" + what + "</td><td>" + std::to_string(f.shares) +
               "</td><td>" + common::FixedText(f.price, 3) + "</td><td>" + common::FixedText(f.commission, 2) +
               "</td><td>" + common::FixedText(f.stampDuty, 2) + "</td><td>" +
               common::FixedText(f.transferFee, 2) + "</td><td>" + common::FixedText(f.net, 2) + "</td><td>" +
               common::FixedText(f.cashAfter, 2) + "</td><td class=\"t\">" + HtmlEscape(f.note) + "</td></tr>\n";
    }
    out += "</table></div></section>\n";
    return out;
}

// The fans of a forecast, one chart a share, drawn from "forecast-data":
// the 5-95 and 25-75 bands stacked on the 5th percentile, the median above.
constexpr const char* kForecastScript = R"JS(
(function () {
  'use strict';
  var F = JSON.parse(document.getElementById('forecast-data').textContent);
  var FONT = '"PingFang SC","Microsoft YaHei","WenQuanYi Zen Hei","Noto Sans CJK SC",sans-serif';
  var years = [];
  for (var d = 1; d <= F.days; ++d) years.push((d / 252).toFixed(2));
  var charts = [];
  F.shares.forEach(function (s, i) {
    var el = document.getElementById('chart-fan-' + i);
    if (!el) return;
    var b = s.bands, diff = function (hi, lo) { return hi.map(function (v, k) { return v - lo[k]; }); };
    var band = function (name, data, color) {
      return { name: name, type: 'line', stack: 'fan', data: data, showSymbol: false, lineStyle: { width: 0 },
               areaStyle: color ? { color: color } : { opacity: 0 }, sampling: 'lttb' };
    };
    var chart = echarts.init(el, null, { renderer: 'svg' });
    chart.on('finished', function () { el.setAttribute('data-rendered', '1'); });
    chart.setOption({
      animation: false, textStyle: { fontFamily: FONT },
      tooltip: { trigger: 'axis', formatter: function (p) {
        var k = p[0].dataIndex;
        return '第 ' + years[k] + ' 年<br>95 %：' + b.p95[k].toFixed(1) + '<br>75 %：' + b.p75[k].toFixed(1) +
               '<br>中位：' + b.p50[k].toFixed(1) + '<br>25 %：' + b.p25[k].toFixed(1) + '<br>5 %：' + b.p5[k].toFixed(1);
      } },
      grid: { left: 56, right: 20, top: 30, bottom: 40 },
      xAxis: { type: 'category', data: years, boundaryGap: false, name: '年',
               axisLabel: { interval: Math.max(0, Math.round(F.days / 10) - 1) } },
      yAxis: { type: 'value', scale: true },
      series: [band('5 %', b.p5, null), band('5–25 %', diff(b.p25, b.p5), 'rgba(214,39,40,0.15)'),
               band('25–75 %', diff(b.p75, b.p25), 'rgba(214,39,40,0.35)'),
               band('75–95 %', diff(b.p95, b.p75), 'rgba(214,39,40,0.15)'),
               { name: '中位', type: 'line', data: b.p50, showSymbol: false, color: '#d62728',
                 lineStyle: { width: 1.5 }, sampling: 'lttb' },
               { name: '起点', type: 'line', data: years.map(function () { return F.startValue; }),
                 showSymbol: false, color: '#888', lineStyle: { width: 1, type: 'dashed' } }]
    });
    charts.push(chart);
  });
  window.addEventListener('resize', function () { charts.forEach(function (c) { c.resize(); }); });
})();
)JS";

std::string ShareText(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "权益 %.0f %%", share * 100);
    return text;
}

// The forecast's panels: how it was made, the table that sets the shares
// side by side and a fan per share.
constexpr const char* kForecastSection = R"HTML(<div class="grid">
<section class="panel wide"><h2>未来回测</h2><p class="sub">{{how}}</p>
<div class="scroll"><table>
<thead><tr><th></th>{{share_heads}}</tr></thead>
{{rows}}</table></div></section>
{{fans}}<p class="note">扇形图由历史日收益重新抽样而来：它不知道市场状态会变，也只记得块长以内的前后关联。阴影为 5–95 % 与 25–75 % 的路径范围，红线为中位。</p>
</div>
)HTML";

// How the forecast was made: paths, horizon, seed, the history drawn from,
// the scenario replayed first and the fixed income's rate.
std::string ForecastHow(const SForecastResult& f, const SForecastSource& source)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "%d 条模拟路径，%.1f 年（%d 个交易日），随机种子 %llu；从%s的 %d 个日收益中做平稳块自助抽样"
                  "（平均块长 %.1f 天）",
                  f.paths, f.days / static_cast<double>(kForecastDaysPerYear), f.days,
                  static_cast<unsigned long long>(f.seed),
                  source.history == "benchmark" ? "基准" : "策略权益部分", f.historyDays, f.blockLength);
    std::string out = text;
    if (source.scenarioFrom)
        out += "；每条路径先重演 " + DayOf(source.scenarioFrom) + " 至 " + DayOf(source.scenarioTo);
    return out + "。固收按年利率 " + PercentText(f.rules.fixedIncomeRate, 2) + " 增长。";
}

// A row a figure, a column a share.
std::string ForecastRows(const SForecastResult& f)
{
    std::string out;
    auto row = [&](const char* label, auto cell) {
        out += std::string("<tr><td>") + label + "</td>";
        for (const SForecastShare& s : f.shares)
            out += "<td>" + cell(s) + "</td>";
        out += "</tr>\n";
    };
    row("年化收益 中位（5 % – 95 %）", [](const SForecastShare& s) {
        return SignedPercent(s.annualReturn.percentiles[2]) + "（" + PercentText(s.annualReturn.percentiles[0], 1) +
               " – " + PercentText(s.annualReturn.percentiles[4], 1) + "）";
    });
    row("最大回撤 中位（95 %）", [](const SForecastShare& s) {
        return PercentText(s.maxDrawdown.percentiles[2], 1) + "（" + PercentText(s.maxDrawdown.percentiles[4], 1) + "）";
    });
    row("期末指数 中位", [](const SForecastShare& s) {
        char v[32];
        std::snprintf(v, sizeof v, "%.1f", s.endValue.percentiles[2]);
        return std::string(v);
    });
    row("期末低于起点的概率", [](const SForecastShare& s) { return PercentText(s.probEndBelowStart, 1); });
    for (std::size_t k = 0; k < kDrawdownLimits.size(); ++k) {
        const std::string label = "回撤超过 " + std::to_string(static_cast<int>(kDrawdownLimits[k] * 100 + 0.5)) + " % 的概率";
        row(label.c_str(), [k](const SForecastShare& s) { return PercentText(s.probDrawdownBeyond[k], 1); });
    }
    for (std::size_t k = 0; k < kRecoveryYears.size(); ++k) {
        const std::string label = "回本需要超过 " + std::to_string(kRecoveryYears[k]) + " 年的概率";
        row(label.c_str(), [k](const SForecastShare& s) { return PercentText(s.probRecoveryLonger[k], 1); });
    }
    return out;
}

std::string ForecastSection(const SForecastResult& f, const SForecastSource& source)
{
    std::string heads, fans;
    for (std::size_t i = 0; i < f.shares.size(); ++i) {
        heads += "<th>" + ShareText(f.shares[i].equityShare) + "</th>";
        fans += "<section class=\"panel\"><h2>扇形图 · " + ShareText(f.shares[i].equityShare) +
                "</h2><div class=\"chart\" id=\"chart-fan-" + std::to_string(i) + "\"></div></section>\n";
    }
    return FillTemplate(kForecastSection, {{"how", ForecastHow(f, source)},
                                           {"share_heads", heads},
                                           {"rows", ForecastRows(f)},
                                           {"fans", fans}});
}

std::string DrawdownText(const SDrawdown& d)
{
    if (d.depth <= 0)
        return "—";
    return PercentText(-d.depth) + "（" + DayOf(d.peakDate) + " 至 " + DayOf(d.troughDate) + "，" +
           (d.recoveryDate ? DayOf(d.recoveryDate) + " 恢复" : std::string("未恢复")) + "）";
}

// The page: its fixed parts as a reader sees them, {{name}} where the run's
// data goes (PageTemplate.h); the slots are filled by the functions below.
constexpr const char* kPage = R"HTML(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{{title}}</title>
<style>{{style}}</style>
</head>
<body>
<main>
<h1>{{title}}</h1>
<p class="sub">{{period}}；{{benchmark}}</p>
{{settings}}<div class="cards">
{{cards}}</div>
<div class="grid">
<section class="panel wide"><h2>净值走势（起点 1000，线性坐标）</h2><div class="chart" id="chart-index"></div></section>
<section class="panel"><h2>净值走势（对数坐标）</h2><div class="chart" id="chart-index-log"></div></section>
<section class="panel"><h2>回撤（相对前期高点）</h2><div class="chart" id="chart-drawdown"></div></section>
{{returns}}{{relative}}<section class="panel"><h2>资产配置（万元）</h2><div class="chart" id="chart-allocation"></div></section>
{{allocation}}<section class="panel wide"><h2>月度收益（%）</h2><div class="chart" id="chart-months"></div></section>
<section class="panel"><h2>年度收益</h2><div class="chart" id="chart-years"></div></section>
{{holdings_chart}}<section class="panel wide"><h2>最大回撤</h2><div class="scroll"><table>
<thead><tr><th>#</th><th>回撤</th><th>高点</th><th>低点</th><th>恢复</th><th>天数</th></tr></thead>
{{drawdown_rows}}</table></div><p class="note">最长回撤 {{longest_drawdown_days}} 个交易日。</p></section>
<section class="panel wide"><h2>最后换股日持仓{{last_switch_date}}</h2><div class="scroll"><table>
<thead><tr><th>代码</th><th class="t">名称</th><th>持股数量</th><th>市值</th><th>占总资产</th></tr></thead>
{{last_switch_rows}}</table></div></section>
<section class="panel wide"><h2>持有时间最长的股票</h2><div class="scroll"><table>
<thead><tr><th>代码</th><th class="t">名称</th><th>持有天数</th><th>首次</th><th>最后</th></tr></thead>
{{longest_held_rows}}</table></div></section>
{{fills}}<section class="panel wide"><h2>月度收益表</h2><div class="scroll"><table>
<thead><tr><th>年份</th><th>1月</th><th>2月</th><th>3月</th><th>4月</th><th>5月</th><th>6月</th><th>7月</th><th>8月</th><th>9月</th><th>10月</th><th>11月</th><th>12月</th><th>全年</th>{{benchmark_head}}</tr></thead>
{{month_rows}}</table></div></section>
</div>
{{forecast}}<footer>由 veltrum-terminal 生成 · 图表 Apache ECharts {{chart_version}}</footer>
</main>
<script type="application/json" id="run-data">{{run_data}}</script>
<script>{{chart_library}}</script>
<script>{{script}}{{forecast_script}}</script>
</body>
</html>
)HTML";

// The settings that made the run, when it says.
std::string SettingsPanel(const SRunFacts& facts)
{
    if (facts.settings.empty())
        return {};
    std::string out = "<section class=\"panel\"><h2>回测设置</h2><div class=\"settings\">\n";
    for (const auto& [label, value] : facts.settings)
        out += "<div><span class=\"k\">" + HtmlEscape(label) + "</span>" + HtmlEscape(value) + "</div>\n";
    return out + "</div></section>\n";
}

// The figures people look at first.
std::string Cards(const SRunMetrics& m, bool bench)
{
    std::string out;
    Card(out, "总收益率", SignedPercent(m.totalReturn));
    Card(out, "年化收益率", SignedPercent(m.annualReturn));
    Card(out, "年化波动率", PercentText(m.annualVolatility));
    Card(out, "夏普比率", NumberText(m.sharpe));
    Card(out, "最大回撤", m.maxDrawdown.depth > 0 ? Signed(-1, PercentText(-m.maxDrawdown.depth)) : "0.00 %");
    Card(out, "卡玛比率", NumberText(m.calmar));
    if (bench)
        Card(out, "超额收益", SignedPercent(m.excessReturn));
    Card(out, "手续费", Money(m.feesPaid));
    return out;
}

std::string ReturnsTable(const SRunMetrics& m)
{
    std::string out;
    FigureTable(out, "收益与风险",
                {{"期末指数", NumberText(m.finalIndex)},
                 {"总收益率", SignedPercent(m.totalReturn)},
                 {"年化收益率", SignedPercent(m.annualReturn)},
                 {"年化波动率", PercentText(m.annualVolatility)},
                 {"无风险利率（年化）", PercentText(m.riskFreeRate)},
                 {"夏普比率", NumberText(m.sharpe)},
                 {"索提诺比率", NumberText(m.sortino)},
                 {"卡玛比率", NumberText(m.calmar)},
                 {"最大回撤", DrawdownText(m.maxDrawdown)},
                 {"日胜率", PercentText(m.winRate)},
                 {"最佳单日", DatedPercent(m.bestDay, DayOf)},
                 {"最差单日", DatedPercent(m.worstDay, DayOf)},
                 {"最佳月份", DatedPercent(m.bestMonth, MonthOf)},
                 {"最差月份", DatedPercent(m.worstMonth, MonthOf)},
                 {"最佳年份", DatedPercent(m.bestYear, YearOf)},
                 {"最差年份", DatedPercent(m.worstYear, YearOf)}});
    return out;
}

// Against the benchmark, or a note that there is none.
std::string RelativeTable(const SRunMetrics& m, bool bench, const std::string& benchName)
{
    if (!bench)
        return "<section class=\"panel\"><h2>相对基准</h2><p class=\"note\">没有基准数据。</p></section>\n";
    std::string out;
    FigureTable(out, ("相对基准：" + benchName).c_str(),
                {{"基准总收益率", SignedPercent(m.benchmarkTotalReturn)},
                 {"基准年化收益率", SignedPercent(m.benchmarkAnnualReturn)},
                 {"超额收益", SignedPercent(m.excessReturn)},
                 {"贝塔", NumberText(m.beta, 3)},
                 {"阿尔法（年化）", SignedPercent(m.alpha)},
                 {"相关系数", NumberText(m.correlation, 3)},
                 {"跟踪误差（年化）", PercentText(m.trackingError)},
                 {"信息比率", NumberText(m.informationRatio)},
                 {"上行捕获率", PercentText(m.upCapture, 1)},
                 {"下行捕获率", PercentText(m.downCapture, 1)}});
    return out;
}

std::string AllocationTable(const SRunMetrics& m)
{
    std::string out;
    FigureTable(out, "配置与交易",
                {{"权益占比（均值）", PercentText(m.equityShareMean, 1)},
                 {"权益占比（最低 / 最高）",
                  PercentText(m.equityShareMin, 1) + " / " + PercentText(m.equityShareMax, 1)},
                 {"固收收益", Money(m.fixedIncomeEarned)},
                 {"手续费", Money(m.feesPaid) + (m.feesEstimated ? "（估算）" : "")},
                 {"手续费占初始资金", PercentText(m.feesShareOfCapital, 3)},
                 {"成交金额", Money(m.tradedValue)},
                 {"年换手率", NumberText(m.turnoverPerYear)},
                 {"换股天数", std::to_string(m.switchDays)},
                 {"均衡调仓天数", std::to_string(m.rebalanceDays)},
                 {"持仓数量（均值）", NumberText(m.holdingsMean, 1)},
                 {"持仓数量（最少 / 最多）",
                  m.holdingsCount.empty() ? std::string("—")
                                          : std::to_string(m.holdingsMin) + " / " + std::to_string(m.holdingsMax)}});
    return out;
}

// The holdings count's chart, or a note that the run wrote no holdings.
std::string HoldingsChart(const SRunMetrics& m)
{
    if (m.holdingsCount.empty())
        return "<section class=\"panel\"><h2>持仓数量</h2><p class=\"note\">这次回测没有输出持仓报告。</p></section>\n";
    return "<section class=\"panel\"><h2>持仓数量</h2><div class=\"chart\" id=\"chart-holdings\"></div></section>\n";
}

// The deepest falls.
std::string DrawdownRows(const SRunMetrics& m)
{
    if (m.worstDrawdowns.empty())
        return "<tr><td class=\"t note\" colspan=\"6\">指数从未低于前期高点。</td></tr>\n";
    std::string out;
    int rank = 1;
    for (const SDrawdown& d : m.worstDrawdowns)
        out += "<tr><td>" + std::to_string(rank++) + "</td><td>" + Signed(-1, PercentText(-d.depth)) +
               "</td><td>" + DayOf(d.peakDate) + "</td><td>" + DayOf(d.troughDate) + "</td><td>" +
               (d.recoveryDate ? DayOf(d.recoveryDate) : std::string("未恢复")) + "</td><td>" +
               std::to_string(d.days) + "</td></tr>\n";
    return out;
}

// The last switch day's holdings, each with its share of that day's total.
std::string LastSwitchRows(const SRunData& run, const SRunMetrics& m)
{
    if (m.lastSwitchHoldings.empty())
        return "<tr><td class=\"t note\" colspan=\"5\">没有持仓记录。</td></tr>\n";
    double total = 0;
    for (const SIndexDay& day : run.days)
        if (m.lastSwitchDate && day.date == m.lastSwitchDate)
            total = day.equity + day.fixedIncome;
    std::string out;
    for (const SHoldingRow& r : m.lastSwitchHoldings)
        out += "<tr><td>" + HtmlEscape(r.code) + "</td><td class=\"t\">" + HtmlEscape(r.name) + "</td><td>" +
               std::to_string(r.shares) + "</td><td>" + Money(r.marketValue) + "</td><td>" +
               PercentText(total > 0 ? r.marketValue / total : kNoValue) + "</td></tr>\n";
    return out;
}

std::string LongestHeldRows(const SRunMetrics& m)
{
    if (m.longestHeld.empty())
        return "<tr><td class=\"t note\" colspan=\"5\">没有持仓记录。</td></tr>\n";
    std::string out;
    for (const SHoldingStay& s : m.longestHeld)
        out += "<tr><td>" + HtmlEscape(s.code) + "</td><td class=\"t\">" + HtmlEscape(s.name) + "</td><td>" +
               std::to_string(s.days) + "</td><td>" + DayOf(s.firstDate) + "</td><td>" + DayOf(s.lastDate) +
               "</td></tr>\n";
    return out;
}

// Monthly returns as numbers, for print and for reading off exact values:
// a row a year, its months, the year and the benchmark's year.
std::string MonthRows(const SRunMetrics& m, bool bench)
{
    std::map<int32_t, std::map<int, double>> table;
    for (const SPeriodReturn& p : m.months)
        table[p.period / 100][p.period % 100] = p.value;
    std::string out;
    for (const SPeriodReturn& y : m.years) {
        out += "<tr><td>" + std::to_string(y.period) + "</td>";
        for (int month = 1; month <= 12; ++month) {
            const auto& months = table[y.period];
            const auto it = months.find(month);
            out += "<td>" + (it == months.end() ? std::string() : SignedPercent(it->second, 1)) + "</td>";
        }
        out += "<td>" + SignedPercent(y.value, 1) + "</td>";
        if (bench)
            out += "<td>" + SignedPercent(y.benchmark, 1) + "</td>";
        out += "</tr>\n";
    }
    return out;
}

} // namespace

std::string HtmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string RenderHtmlReport(const SRunData& run, const SRunMetrics& m)
{
    return RenderHtmlReport(run, m, nullptr, nullptr);
}

std::string RenderHtmlReport(const SRunData& run, const SRunMetrics& m,
                             const SForecastResult* forecast, const SForecastSource* source)
{
    const bool bench = !m.benchmarkCode.empty();
    const std::string benchName =
        HtmlEscape(m.benchmarkName.empty() ? m.benchmarkCode : m.benchmarkName + "（" + m.benchmarkCode + "）");
    const bool withForecast = forecast && source;
    std::string title = "Veltrum 回测报告";
    if (!run.facts.title.empty())
        title += " · " + HtmlEscape(run.facts.title);
    return FillTemplate(
        kPage,
        {
            {"title", title},
            {"style", kStyle},
            {"period", m.days > 0 ? DayOf(m.firstDate) + " 至 " + DayOf(m.lastDate) + "，共 " +
                                        std::to_string(m.days) + " 个交易日"
                                  : "没有模拟任何交易日"},
            {"benchmark", bench ? "基准 " + benchName : "无基准"},
            {"settings", SettingsPanel(run.facts)},
            {"cards", Cards(m, bench)},
            {"returns", ReturnsTable(m)},
            {"relative", RelativeTable(m, bench, benchName)},
            {"allocation", AllocationTable(m)},
            {"holdings_chart", HoldingsChart(m)},
            {"drawdown_rows", DrawdownRows(m)},
            {"longest_drawdown_days", std::to_string(m.longestDrawdownDays)},
            {"last_switch_date", m.lastSwitchDate ? "（" + DayOf(m.lastSwitchDate) + "）" : ""},
            {"last_switch_rows", LastSwitchRows(run, m)},
            {"longest_held_rows", LongestHeldRows(m)},
            {"fills", FillsSection(run.facts.fills)},
            {"benchmark_head", bench ? "<th>基准</th>" : ""},
            {"month_rows", MonthRows(m, bench)},
            {"forecast", withForecast ? ForecastSection(*forecast, *source) : ""},
            {"chart_version", ChartLibraryVersion()},
            {"run_data", SeriesData(run, m)},
            {"chart_library", std::string(ChartLibraryScript())},
            {"script", kScript},
            {"forecast_script",
             withForecast ? "</script>\n<script type=\"application/json\" id=\"forecast-data\">" +
                                ScriptJson(ForecastToJson(*forecast, *source)) + "</script>\n<script>" +
                                kForecastScript
                          : ""},
        });
}

} // namespace analytics
