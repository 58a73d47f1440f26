// Fetching chart bars from host goods and from module-served goods.
#include "terminal/window/ChartDataSource.h"

#include "common/Text.h"

#include <cstring>

namespace terminal {

namespace {

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// The 32-bit value at position i of a value array of the record, as float.
float FieldValue(const host::SExtKlineData& rec, int field, int32_t i)
{
    if (field >= rec.nFieldCount || rec.ppFields[field] == nullptr)
        return 0.0f;
    float value;
    std::memcpy(&value, static_cast<const char*>(rec.ppFields[field]) + 4 * i, sizeof value);
    return value;
}

// Appends the bars of a record handed out by the helper and gives it back.
// A refusal leaves the record untouched or null; a record handed out
// together with a refusal is still ours to give back.
void TakeRecord(host::IGoodsInfoExternalDataHelper* helper, int32_t ok,
                host::SExtKlineData* rec, SChartSeries* out)
{
    if (!rec)
        return;
    const bool usable = ok && rec->nCount > 0 && rec->nFieldCount >= 4 &&
                        rec->pDates != nullptr && rec->ppFields != nullptr;
    if (usable) {
        for (int32_t i = 0; i < rec->nCount; ++i) {
            out->Append(rec->pDates[i], FieldValue(*rec, host::kFieldOpen, i),
                        FieldValue(*rec, host::kFieldHigh, i), FieldValue(*rec, host::kFieldLow, i),
                        FieldValue(*rec, host::kFieldClose, i),
                        FieldValue(*rec, host::kFieldVolume, i));
        }
    }
    helper->FreeData(rec);
}

} // namespace

CChartDataSource::CChartDataSource(host::IGoodsDirectory* goods, ExternalLookup external)
    : m_goods(goods), m_external(std::move(external))
{
}

std::optional<SChartSeries> CChartDataSource::Load(const std::string& fullCode, SDateRange range,
                                                   std::string* error) const
{
    if (m_external) {
        SExternalGoods ext = m_external(fullCode);
        if (ext.helper) {
            auto series = FromExternal(ext.helper, range, error);
            if (series) {
                series->fullCode = fullCode;
                series->name = ext.name;
            }
            return series;
        }
    }
    host::IGoodsInfo* goods =
        m_goods ? m_goods->FindGoods(common::Utf8ToGbk(fullCode).c_str()) : nullptr;
    if (!goods) {
        SetError(error, "找不到品种 " + fullCode);
        return std::nullopt;
    }
    auto series = FromGoods(goods, error);
    if (!series)
        return series;
    // Over the whole series, so that the slice's prices are in the terms of
    // the series' last (forward) or first (backward) bar.
    Adjusted(*series);
    SChartSeries sliced = SliceWithHistory(*series, range, kHistoryBars);
    if (sliced.empty()) {
        SetError(error, fullCode + " 在所选日期范围内没有日线");
        return std::nullopt;
    }
    return sliced;
}

void CChartDataSource::Adjusted(SChartSeries& series) const
{
    if (m_adjust == EPriceAdjust::none || !m_actions)
        return;
    const std::vector<SCorporateAction>* actions = m_actions(series.fullCode);
    if (!actions || actions->empty())
        return;
    SDayBars bars;
    bars.dates = series.dates;
    bars.open = series.open;
    bars.high = series.high;
    bars.low = series.low;
    bars.close = series.close;
    bars.volume = series.volume;
    bars.amount.assign(series.size(), 0.0f);
    SDayBars adjusted = AdjustedBars(bars, *actions, m_adjust);
    series.open = std::move(adjusted.open);
    series.high = std::move(adjusted.high);
    series.low = std::move(adjusted.low);
    series.close = std::move(adjusted.close);
}

std::optional<SChartSeries> CChartDataSource::FromGoods(host::IGoodsInfo* goods,
                                                        std::string* error)
{
    const std::string code = common::GbkToUtf8(goods->GetFullCode());
    host::IKlineChain* chain = goods->GetDayKline(0, -1);
    if (!chain) {
        SetError(error, code + " 没有日线");
        return std::nullopt;
    }
    SChartSeries series;
    series.fullCode = code;
    series.name = common::GbkToUtf8(goods->GetName());
    const int32_t n = chain->GetCount();
    for (int32_t i = 0; i < n; ++i) {
        series.Append(chain->GetDate(i), chain->GetValue(i, host::kFieldOpen),
                      chain->GetValue(i, host::kFieldHigh), chain->GetValue(i, host::kFieldLow),
                      chain->GetValue(i, host::kFieldClose),
                      chain->GetValue(i, host::kFieldVolume));
    }
    chain->Release();
    if (series.empty()) {
        SetError(error, code + " 没有日线");
        return std::nullopt;
    }
    return series;
}

std::optional<SChartSeries> CChartDataSource::FromExternal(
    host::IGoodsInfoExternalDataHelper* helper, SDateRange range, std::string* error)
{
    const int32_t end = range.to != 0 ? range.to : kOpenEnd;
    host::SExtKlineData* rec = nullptr;
    int32_t ok;
    if (range.from != 0)
        ok = helper->GetDataByRange("day", 0, 0, 0, &rec, range.from, end);
    else
        ok = helper->GetDataLastN("day", 0, 0, 0, &rec, end, kMaxBars);
    SChartSeries series;
    TakeRecord(helper, ok, rec, &series);
    if (series.empty()) {
        SetError(error, "模块没有提供所选日期范围内的日线");
        return std::nullopt;
    }
    if (range.from != 0) {
        // Dates compare as numbers, so the day before the begin date ends
        // the history even when it is no calendar date.
        host::SExtKlineData* before = nullptr;
        const int32_t okBefore =
            helper->GetDataLastN("day", 0, 0, 0, &before, range.from - 1, kHistoryBars);
        SChartSeries history;
        TakeRecord(helper, okBefore, before, &history);
        // Only bars strictly before the range can be history.
        SChartSeries merged = SliceByDates(history, {0, range.from - 1});
        merged.firstShown = merged.size();
        for (std::size_t i = 0; i < series.size(); ++i)
            merged.Append(series.dates[i], series.open[i], series.high[i], series.low[i],
                          series.close[i], series.volume[i]);
        series = std::move(merged);
    }
    return series;
}

} // namespace terminal
