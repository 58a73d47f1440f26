// The sweep report page: a fixed frame, the data as a JSON block, and a
// script that draws the cards, the heat map and the sortable table from it.
#include "analytics/SweepReport.h"

#include "analytics/HtmlReport.h"

namespace analytics {

namespace {

// Beside the run report's style: wider cards, a taller chart, a table that
// sorts by its headers and grey refused rows.
constexpr const char* kSweepStyle = R"CSS(
.cards{grid-template-columns:repeat(auto-fill,minmax(190px,1fr))}
.chart{height:420px}
thead th{cursor:pointer;user-select:none}
thead th.sorted:after{content:" ▾"}thead th.sorted.up:after{content:" ▴"}
tr.refused td{color:#999}
)CSS";

constexpr const char* kScript = R"JS(
(function () {
  'use strict';
  var D = JSON.parse(document.getElementById('sweep-data').textContent);
  var FONT = '"PingFang SC","Microsoft YaHei","WenQuanYi Zen Hei","Noto Sans CJK SC",sans-serif';
  function text(v, percent, d) {
    if (v === null || v === undefined || (typeof v === 'number' && !isFinite(v))) return '—';
    if (typeof v !== 'number') return String(v);
    return percent ? (v * 100).toFixed(2) + ' %' : v.toFixed(d === undefined ? 3 : d);
  }
  // The overfitting figures, or why there are none.
  var cards = document.getElementById('cards');
  var o = D.overfitting || {};
  function card(k, v) {
    var c = document.createElement('div');
    c.className = 'card';
    c.innerHTML = '<div class="k"></div><div class="v"></div>';
    c.firstChild.textContent = k;
    c.lastChild.textContent = v;
    cards.appendChild(c);
  }
  if (o.available) {
    card('组合数', String(o.trials));
    card('紧缩夏普比率', text(o.deflatedSharpe));
    card('回测过拟合概率', text(o.probabilityOfOverfitting));
    card('无本事时期望的最高日夏普', text(o.expectedMaxSharpe, false, 4));
    card('第一名的日夏普', text(o.bestDailySharpe, false, 4));
  } else {
    var note = document.getElementById('overfit-note');
    note.textContent = '过拟合指标：' + (o.reason || '没有');
  }
  // The heat map of two axes, the other axes at their best.
  var mapBox = document.getElementById('chart-map');
  if (D.map && mapBox) {
    var cells = [], lo = Infinity, hi = -Infinity;
    D.map.cells.forEach(function (row, y) {
      row.forEach(function (v, x) {
        if (v === null) return;
        cells.push([x, y, v]);
        lo = Math.min(lo, v); hi = Math.max(hi, v);
      });
    });
    var label = function (v) { return v === null ? '' : String(v); };
    var chart = echarts.init(mapBox, null, { renderer: 'svg' });
    chart.on('finished', function () { mapBox.setAttribute('data-rendered', '1'); });
    chart.setOption({
      animation: false, textStyle: { fontFamily: FONT },
      tooltip: { formatter: function (p) { return D.map.x + ' ' + label(D.map.xValues[p.value[0]]) + '，' +
        D.map.y + ' ' + label(D.map.yValues[p.value[1]]) + '：' + text(p.value[2]); } },
      grid: { left: 90, right: 30, top: 20, bottom: 80 },
      xAxis: { type: 'category', name: D.map.x, nameLocation: 'center', nameGap: 30,
               data: D.map.xValues.map(label) },
      yAxis: { type: 'category', name: D.map.y, data: D.map.yValues.map(label) },
      visualMap: { min: isFinite(lo) ? lo : 0, max: isFinite(hi) ? hi : 1, calculable: true, precision: 3,
                   orient: 'horizontal', left: 'center', bottom: 0,
                   inRange: { color: ['#1a9641', '#ffffbf', '#d62728'] } },
      series: [{ type: 'heatmap', data: cells, label: { show: true,
                 formatter: function (p) { return text(p.value[2]); } } }]
    });
    window.addEventListener('resize', function () { chart.resize(); });
  } else if (mapBox) {
    mapBox.parentNode.style.display = 'none';
  }
  // The results table, sortable by any column.
  var head = document.querySelector('#results thead tr');
  var body = document.querySelector('#results tbody');
  var columns = [{ label: '运行编号', get: function (r) { return r.runId; } }];
  D.axes.forEach(function (a, i) {
    columns.push({ label: a, get: function (r) { return r.axes[i]; }, show: function (v) {
      return v === null || v === undefined ? '—' : String(v); } });
  });
  D.columns.forEach(function (c, i) {
    columns.push({ label: c.label, percent: c.percent, number: true, decimals: c.decimals,
                   get: function (r) { return r.figures[i]; } });
  });
  columns.push({ label: '邻域中位数（' + D.figureLabel + '）', number: true, percent: D.figurePercent,
                 get: function (r) { return r.median; } });
  var sortBy = -1, up = false;
  function draw() {
    var rows = D.rows.slice();
    if (sortBy >= 0) {
      var c = columns[sortBy];
      rows.sort(function (a, b) {
        var x = c.get(a), y = c.get(b);
        var nx = x === null || x === undefined, ny = y === null || y === undefined;
        if (nx || ny) return nx === ny ? 0 : (nx ? 1 : -1);
        var d = x < y ? -1 : (x > y ? 1 : 0);
        return up ? d : -d;
      });
    }
    body.innerHTML = '';
    rows.forEach(function (r) {
      var tr = document.createElement('tr');
      if (r.status !== 'ok') tr.className = 'refused';
      columns.forEach(function (c) {
        var td = document.createElement('td');
        td.textContent = c.show ? c.show(c.get(r)) : c.number ? text(c.get(r), c.percent, c.decimals) : text(c.get(r));
        tr.appendChild(td);
      });
      body.appendChild(tr);
    });
    Array.prototype.forEach.call(head.children, function (th, i) {
      th.className = i === sortBy ? ('sorted' + (up ? ' up' : '')) : '';
    });
  }
  columns.forEach(function (c, i) {
    var th = document.createElement('th');
    th.textContent = c.label;
    th.addEventListener('click', function () {
      if (sortBy === i) up = !up; else { sortBy = i; up = !c.number; }
      draw();
    });
    head.appendChild(th);
  });
  draw();
})();
)JS";

// The walk-forward section, only on a walk-forward's page: the chained
// out-of-sample index against what each window's in-sample annual return
// promised from the start of its test stretch, and the windows' table.
constexpr const char* kWalkScript = R"JS(
(function () {
  'use strict';
  var D = JSON.parse(document.getElementById('sweep-data').textContent);
  var W = D.walkForward;
  var FONT = '"PingFang SC","Microsoft YaHei","WenQuanYi Zen Hei","Noto Sans CJK SC",sans-serif';
  function text(v, percent) {
    if (v === null || v === undefined || (typeof v === 'number' && !isFinite(v))) return '—';
    return percent ? (v * 100).toFixed(2) + ' %' : v.toFixed(3);
  }
  function day(d) { var s = String(d); return s.slice(0, 4) + '-' + s.slice(4, 6) + '-' + s.slice(6, 8); }
  function fig(f, name) { return f && typeof f[name] === 'number' ? f[name] : null; }
  var dates = W.days.map(function (d) { return day(d[0]); });
  var actual = W.days.map(function (d) { return d[1]; });
  var promised = [];
  var w = -1, start = 0, k = 0, rate = null;
  W.days.forEach(function (d, i) {
    while (w + 1 < W.windows.length && d[0] >= W.windows[w + 1].testBegin) {
      ++w;
      start = i > 0 ? actual[i - 1] : 1000;
      k = 0;
      rate = fig(W.windows[w].inSample, 'annual_return');
    }
    ++k;
    promised.push(rate === null ? null : +(start * Math.pow(1 + rate, k / 250)).toFixed(2));
  });
  var box = document.getElementById('chart-walk');
  var chart = echarts.init(box, null, { renderer: 'svg' });
  chart.on('finished', function () { box.setAttribute('data-rendered', '1'); });
  chart.setOption({
    animation: false, textStyle: { fontFamily: FONT },
    tooltip: { trigger: 'axis' },
    legend: { top: 0 },
    grid: { left: 60, right: 30, top: 40, bottom: 40 },
    xAxis: { type: 'category', data: dates },
    yAxis: { type: 'value', scale: true },
    series: [{ name: '样本外链式指数', type: 'line', showSymbol: false, data: actual },
             { name: '样本内年化收益推算', type: 'line', showSymbol: false, data: promised,
               lineStyle: { type: 'dashed' } }]
  });
  window.addEventListener('resize', function () { chart.resize(); });
  var head = document.querySelector('#walk-windows thead tr');
  var body = document.querySelector('#walk-windows tbody');
  ['窗口', '训练期', '测试期', '选中的参数', '样本内 ' + W.pickLabel, '样本外 ' + W.pickLabel,
   '样本内年化收益率', '样本外年化收益率'].forEach(function (label) {
    var th = document.createElement('th');
    th.textContent = label;
    head.appendChild(th);
  });
  function row(cells) {
    var tr = document.createElement('tr');
    cells.forEach(function (c) {
      var td = document.createElement('td');
      td.textContent = c;
      tr.appendChild(td);
    });
    body.appendChild(tr);
  }
  W.windows.forEach(function (x, i) {
    var chosen = Object.keys(x.chosen || {}).map(function (a) { return a + '=' + x.chosen[a]; }).join('，');
    row([String(i + 1), day(x.trainBegin) + ' — ' + day(x.testBegin), day(x.testBegin) + ' — ' + day(x.testEnd),
         chosen || '（无）', text(fig(x.inSample, W.pick), W.pickPercent), text(fig(x.outOfSample, W.pick), W.pickPercent),
         text(fig(x.inSample, 'annual_return'), true), text(fig(x.outOfSample, 'annual_return'), true)]);
  });
  row(['全部', '', '', '各窗口样本内的平均 / 链式指数',
       text(fig(W.inSampleMean, W.pick), W.pickPercent), text(fig(W.outOfSample, W.pick), W.pickPercent),
       text(fig(W.inSampleMean, 'annual_return'), true), text(fig(W.outOfSample, 'annual_return'), true)]);
})();
)JS";

} // namespace

std::string RenderSweepReport(const nlohmann::ordered_json& data)
{
    const std::string title = data.value("title", std::string());
    std::string out;
    out.reserve(ChartLibraryScript().size() + 64 * 1024);
    out += "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Veltrum 参数扫描报告";
    if (!title.empty())
        out += " · " + HtmlEscape(title);
    out += "</title>\n<style>";
    out += ReportStyle();
    out += kSweepStyle;
    out += "</style>\n</head>\n<body>\n<main>\n<h1>Veltrum 参数扫描报告";
    if (!title.empty())
        out += " · " + HtmlEscape(title);
    out += "</h1>\n<p class=\"sub\">排序指标 " + HtmlEscape(data.value("figureLabel", std::string())) +
           "；邻域中位数：每组参数和它在各根轴上相邻的各组的中位数，周围都好的参数比孤峰更可信。</p>\n";
    out += "<div class=\"cards\" id=\"cards\"></div>\n<p class=\"note\" id=\"overfit-note\"></p>\n";
    out += "<div class=\"panel\"><h2>热力图（其他轴取最好的一组）</h2><div class=\"chart\" id=\"chart-map\"></div></div>\n";
    const bool walkForward = data.contains("walkForward") && data["walkForward"].is_object();
    if (walkForward)
        out += "<div class=\"panel\" id=\"walk-forward\"><h2>滚动前推：样本外链式指数对比样本内</h2>"
               "<div class=\"chart\" id=\"chart-walk\"></div>"
               "<p class=\"note\">各窗口样本内最好的一组参数在整个区间上的走势没有保存；虚线是每段测试期起点按该组"
               "样本内的年化收益率推算的走势，实线是样本外实际走出的链式指数，两线差距就是样本内的乐观程度。</p>"
               "<div class=\"scroll\"><table id=\"walk-windows\"><thead><tr></tr></thead><tbody></tbody></table>"
               "</div></div>\n";
    out += "<div class=\"panel\"><h2>全部结果（点表头排序）</h2><div class=\"scroll\"><table id=\"results\">"
           "<thead><tr></tr></thead><tbody></tbody></table></div></div>\n";
    out += "<footer>由 veltrum-terminal 生成 · 图表 Apache ECharts ";
    out += ChartLibraryVersion();
    out += "</footer>\n</main>\n";
    out += "<script type=\"application/json\" id=\"sweep-data\">" + ScriptJson(nlohmann::json::parse(data.dump())) +
           "</script>\n<script>";
    out += ChartLibraryScript();
    out += "</script>\n<script>";
    out += kScript;
    if (walkForward) {
        out += "</script>\n<script>";
        out += kWalkScript;
    }
    out += "</script>\n</body>\n</html>\n";
    return out;
}

} // namespace analytics
