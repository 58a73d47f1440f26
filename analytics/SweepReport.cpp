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
    out += "</script>\n</body>\n</html>\n";
    return out;
}

} // namespace analytics
