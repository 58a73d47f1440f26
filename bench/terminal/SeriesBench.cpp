// Reading one value through the day-series interface in a tight loop, as
// the engine does for every goods and day: the close, a stored indicator,
// and the position of a date. Goal: a close in at most 3 ns on average.
#include "terminal/host/TerminalHost.h"
#include "terminal/model/MarketBuilder.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kDays = 5000;

struct SSeriesFixture {
    std::unique_ptr<terminal::CTerminalHost> host;
    host::IKlineChain* series = nullptr;
    int32_t indicatorId = 0;

    SSeriesFixture()
    {
        std::vector<int32_t> dates;
        std::vector<float> closes;
        for (int i = 0; i < kDays; ++i) {
            dates.push_back(20000000 + (i / 252) * 10000 + ((i % 252) / 21 + 1) * 100 + i % 21 + 1);
            closes.push_back(10.0f + static_cast<float>(i % 100) * 0.01f);
        }
        terminal::CMarketBuilder builder;
        builder.Calendar(dates).Stock("SHHQ600000", "浦发银行", closes);
        for (int q = 0; q < kDays / 63; ++q)
            builder.Report("SHHQ600000", dates[static_cast<std::size_t>(q * 63)],
                           dates[static_cast<std::size_t>(q * 63)], {{8, 0.1f * q}});
        host = terminal::CTerminalHost::Create(builder.Build());
        series = host->FindGoods("SHHQ600000")->GetDayKline(0, -1);
        indicatorId = terminal::kFirstIndicatorId + 8;
    }
};

SSeriesFixture& Fixture()
{
    static SSeriesFixture fixture;
    return fixture;
}

void BM_ReadClose(benchmark::State& state)
{
    host::IKlineChain* series = Fixture().series;
    int32_t i = 0;
    for (auto _ : state) {
        float close = series->GetValue(i, host::kFieldClose);
        benchmark::DoNotOptimize(close);
        if (++i == kDays)
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadClose);

void BM_ReadIndicator(benchmark::State& state)
{
    host::IKlineChain* series = Fixture().series;
    const int32_t id = Fixture().indicatorId;
    int32_t i = 0;
    for (auto _ : state) {
        float value = series->GetValue(i, id);
        benchmark::DoNotOptimize(value);
        if (++i == kDays)
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadIndicator);

void BM_IndexOfDate(benchmark::State& state)
{
    host::IKlineChain* series = Fixture().series;
    int32_t i = 0;
    for (auto _ : state) {
        int32_t pos = series->IndexOfDate(series->GetDate(i));
        benchmark::DoNotOptimize(pos);
        if (++i == kDays)
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexOfDate);

} // namespace

BENCHMARK_MAIN();
