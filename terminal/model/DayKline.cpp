// Day series lookups: position of a date and indicator values.
#include "terminal/model/DayKline.h"

#include "terminal/model/FieldDictionary.h"
#include "terminal/model/HostGoods.h"

#include <algorithm>

namespace terminal {

namespace {

// Positions of the two indicators whose stored entries are per-share
// figures and whose served values follow the close.
constexpr int kPricePerEarnings = 5; // 市盈率: entry holds annual EPS
// Both constants are positions within SReport::values, that is, a field id less kFirstIndicatorId,
// and must not be compared with field ids.
constexpr int kPricePerBook = 6;     // 市净率: entry holds net assets per share

// A per-share figure of zero gives 0 instead of a division by zero; a negative one gives a
// negative ratio. A close of 12 with 0.5 per share gives 24.
float Ratio(float close, float perShare)
{
    return perShare != 0.0f ? close / perShare : 0.0f;
}

} // namespace

// The arrays are borrowed and must outlive the series. m_owned stays null, which makes Release do
// nothing.
CDayKline::CDayKline(const int32_t* dates, std::array<const float*, 6> columns, int32_t count,
                     const CHostGoods* goods, const SReportStart* starts,
                     int32_t startCount, const SReport* reports)
    : m_dates(dates), m_columns(columns), m_count(count), m_goods(goods), m_starts(starts),
      m_startCount(startCount), m_reports(reports)
{
}

float CDayKline::GetValue(int32_t index, int32_t field)
{
    // Stored indicators straight from the report of the bar: a selection
    // reads them for every goods of a board on every day.
    if (static_cast<uint32_t>(index) < static_cast<uint32_t>(m_count) &&
        static_cast<uint32_t>(field) >= 6 && m_reports != nullptr &&
        CFieldDictionary::IsStoredIndicator(field)) {
        const int32_t report = ReportOfBar(index);
        if (report < 0)
            return 0.0f;
        return StoredValue(m_reports[report], field - kFirstIndicatorId,
                           m_columns[host::kFieldClose][index]);
    }
    return PlainValue(index, field);
}

float CDayKline::PlainValue(int32_t index, int32_t field) const
{
    // The unsigned cast turns a negative index into a very large number, so one comparison covers
    // both ends of the range.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_count))
        return 0.0f;
    if (static_cast<uint32_t>(field) < 6)
        return m_columns[static_cast<uint32_t>(field)][index];
    return IndicatorValue(index, field);
}

int32_t CDayKline::StartAt(const SReportStart* starts, int32_t count, int32_t index)
{
    // Establishes what the halving relies on: base is at or before index from the first step on.
    // It also returns before starts is read when there are none.
    if (count <= 0 || starts[0].bar > index)
        return -1;
    // Halving without branches: a few dozen reports per series fit in a
    // cache line or two.
    const SReportStart* base = starts;
    for (int32_t n = count; n > 1;) {
        const int32_t half = n / 2;
        // With starts at bars 0, 60 and 120 and index 70, n = 3 moves base to 60, n = 2 leaves it
        // there because 120 is past 70, and the result is 1.
        base = base[half].bar <= index ? base + half : base;
        n -= half;
    }
    return static_cast<int32_t>(base - starts);
}

int32_t CDayKline::StartFrom(int32_t index, int32_t& place) const
{
    const int32_t count = m_startCount;
    const int32_t last = place;
    // Tries the hinted start and the one after it, which covers a reader moving forward bar by
    // bar. A stale or out-of-range hint costs just the search below, because a start is accepted
    // only if index lies between it and the next one.
    for (int32_t s = std::max(last, 0); s <= last + 1 && s < count; ++s) {
        if (m_starts[s].bar <= index && (s + 1 == count || index < m_starts[s + 1].bar)) {
            place = s;
            return s;
        }
    }
    const int32_t s = StartAt(m_starts, count, index);
    if (s >= 0)
        place = s;
    return s;
}

int32_t CDayKline::StartOfBar(int32_t index)
{
    int32_t place = m_lastStart.load(std::memory_order_relaxed);
    const int32_t last = place;
    const int32_t s = StartFrom(index, place);
    // Stored only on a change, so threads reading within one report do not keep writing to a
    // shared cache line. Relaxed order is enough because the value is a hint that StartFrom
    // checks.
    if (place != last)
        m_lastStart.store(place, std::memory_order_relaxed);
    return s;
}

int32_t CDayKline::ReportOfBar(int32_t index)
{
    const int32_t s = StartOfBar(index);
    return s < 0 ? -1 : m_starts[s].report;
}

float CDayKline::StoredValue(const SReport& report, int pos, const float& close)
{
    const float value = report.values[static_cast<std::size_t>(pos)];
    if (pos == kPricePerEarnings || pos == kPricePerBook)
        return Ratio(close, value);
    return value;
}

// With starts at bars 60 and 120 in a series of 200, bar 10 gives [0, 60), bar 70 gives [60, 120)
// and bar 130 gives [120, 200). Fields that are not stored indicators, and the two ratios that
// move with the close, give the single bar.
void CDayKline::SameValueBars(int32_t index, int32_t field, int32_t& from, int32_t& until) const
{
    from = index;
    until = index + 1;
    if (m_reports == nullptr || !CFieldDictionary::IsStoredIndicator(field))
        return;
    const int pos = field - kFirstIndicatorId;
    if (pos == kPricePerEarnings || pos == kPricePerBook)
        return;
    // Before the first report every bar reads 0; after a start, its report.
    const int32_t s = StartAt(m_starts, m_startCount, index);
    from = s < 0 ? 0 : m_starts[s].bar;
    until = s + 1 < m_startCount ? m_starts[s + 1].bar : m_count;
}

void CDayKline::RowValues(int32_t index, const int32_t* fields, int32_t n, float* values,
                          int32_t& from, int32_t& until, int32_t& place) const
{
    // Begins with the whole series, and each row then narrows it, so the result is the overlap of
    // the rows' ranges. One row that follows the close is enough to bring it down to a single bar.
    from = 0;
    until = m_count;
    // The report of the bar, found once for every stored row: what
    // GetValue and SameValueBars each find.
    int32_t start = -2;
    for (int32_t r = 0; r < n; ++r) {
        const int32_t field = fields[r];
        const int pos = field - kFirstIndicatorId;
        if (m_reports == nullptr || !CFieldDictionary::IsStoredIndicator(field) ||
            static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_count)) {
            values[r] = PlainValue(index, field);
            int32_t f = 0, u = 0;
            SameValueBars(index, field, f, u);
            from = std::max(from, f);
            until = std::min(until, u);
            continue;
        }
        // -2 means not looked up yet; -1 cannot serve for that, as it is a valid answer for bars
        // before the first report.
        if (start == -2)
            start = StartFrom(index, place);
        const int32_t report = start < 0 ? -1 : m_starts[start].report;
        values[r] = report < 0 ? 0.0f
                               : StoredValue(m_reports[report], pos, m_columns[host::kFieldClose][index]);
        if (pos == kPricePerEarnings || pos == kPricePerBook) {
            from = std::max(from, index);
            until = std::min(until, index + 1);
        } else {
            from = std::max(from, start < 0 ? 0 : m_starts[start].bar);
            until = std::min(until, start + 1 < m_startCount ? m_starts[start + 1].bar : m_count);
        }
    }
    // Without rows nothing has narrowed the range, so it is cut to the one bar asked for.
    if (n == 0) {
        from = index;
        until = index + 1;
    }
}

// Equal neighbouring dates count as not ascending; a series of no bars or one bar is ascending.
// call_once lets several threads ask at the same time, with one of them doing the work and the
// others waiting for its result.
bool CDayKline::Ascending() const
{
    std::call_once(m_ascendingOnce, [this] {
        // No early exit, so that the loop runs over whole vectors.
        bool falls = false;
        for (int32_t i = 1; i < m_count; ++i)
            falls |= m_dates[i - 1] >= m_dates[i];
        m_ascending = !falls;
    });
    return m_ascending;
}

// True lets a caller read one bar and use the values for the whole report. An empty list gives
// false, and so does a single field that is a column, a ratio of the close or an indicator that is
// not stored.
bool CDayKline::ValuesFollowReports(const int32_t* fields, int32_t n) const
{
    if (m_reports == nullptr || n <= 0)
        return false;
    for (int32_t r = 0; r < n; ++r) {
        const int pos = fields[r] - kFirstIndicatorId;
        if (!CFieldDictionary::IsStoredIndicator(fields[r]) || pos == kPricePerEarnings ||
            pos == kPricePerBook)
            return false;
    }
    return true;
}

void CDayKline::FetchStarts(int32_t place) const
{
    if (m_starts != nullptr && place >= 0 && place < m_startCount)
        __builtin_prefetch(m_starts + place);
}

// Also moves place to the start of bar index, so a RowValues call with the same place and bar
// finds it at the first try. It reads the starts itself, so FetchStarts helps only when called
// earlier.
void CDayKline::FetchReport(int32_t index, int32_t& place) const
{
    if (m_reports == nullptr || static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_count))
        return;
    const int32_t s = StartFrom(index, place);
    const int32_t report = s < 0 ? -1 : m_starts[s].report;
    if (report >= 0) {
        // A report may span two cache lines.
        const char* at = reinterpret_cast<const char*>(&m_reports[report]);
        __builtin_prefetch(at);
        __builtin_prefetch(at + sizeof(SReport) - 1);
    }
}

CDayKline::CDayKline(std::vector<int32_t> dates, std::array<std::vector<float>, 6> columns)
    : m_owned(std::make_unique<SOwned>())
{
    m_owned->dates = std::move(dates);
    m_owned->columns = std::move(columns);
    m_count = static_cast<int32_t>(m_owned->dates.size());
    m_dates = m_owned->dates.data();
    for (std::size_t f = 0; f < 6; ++f) {
        // Short columns are filled with zeros and long ones cut to the number of dates, so the
        // check against m_count is valid for all six. The data pointers are taken after the
        // resize, which may move the storage.
        m_owned->columns[f].resize(m_owned->dates.size(), 0.0f);
        m_columns[f] = m_owned->columns[f].data();
    }
    m_goods = nullptr;
}

// An owning series must have been created with new and must not be touched after this call. For a
// borrowed series the call has no effect, so callers may release either kind.
void CDayKline::Release()
{
    if (m_owned)
        delete this;
}

int32_t CDayKline::IndexOfDate(int32_t date)
{
    // Dates compare as unsigned numbers, as the module compares them.
    const auto* begin = reinterpret_cast<const uint32_t*>(m_dates);
    // Finds the last bar dated on or before date, which requires the dates to be in order. With
    // 20240102 and 20240104, asking for 20240103 gives 0; a date before the first bar, or an empty
    // series, gives -1.
    const auto* pos = std::upper_bound(begin, begin + m_count, static_cast<uint32_t>(date));
    return static_cast<int32_t>(pos - begin) - 1;
}

float CDayKline::IndicatorValue(int32_t index, int32_t id) const
{
    // Series that own their data have no goods behind them, so their indicators read 0.
    return m_goods != nullptr ? m_goods->IndicatorAt(index, id) : 0.0f;
}

} // namespace terminal
