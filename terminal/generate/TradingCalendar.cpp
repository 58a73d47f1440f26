// Holiday rules of the sample calendar. The Spring Festival moves with the
// lunar calendar, so its first day is looked up per year.
#include "terminal/generate/TradingCalendar.h"

#include "common/CivilDate.h"

#include <map>

namespace terminal {
namespace {

// Lunar New Year's day per year; years outside the table use Feb 1.
const std::map<int, int32_t> kSpringFestival = {
    {2000, 20000205}, {2001, 20010124}, {2002, 20020212}, {2003, 20030201}, {2004, 20040122},
    {2005, 20050209}, {2006, 20060129}, {2007, 20070218}, {2008, 20080207}, {2009, 20090126},
    {2010, 20100214}, {2011, 20110203}, {2012, 20120123}, {2013, 20130210}, {2014, 20140131},
    {2015, 20150219}, {2016, 20160208}, {2017, 20170128}, {2018, 20180216}, {2019, 20190205},
    {2020, 20200125}, {2021, 20210212}, {2022, 20220201}, {2023, 20230122}, {2024, 20240210},
    {2025, 20250129}, {2026, 20260217}, {2027, 20270206}, {2028, 20280126}, {2029, 20290213},
    {2030, 20300203},
};

bool InSpringFestival(int32_t date)
{
    const int year = date / 10000;
    auto it = kSpringFestival.find(year);
    const int32_t newYear = it != kSpringFestival.end() ? it->second : year * 10000 + 201;
    // From the eve through the sixth day.
    const int64_t offset = common::DaysFromCivil(date) - common::DaysFromCivil(newYear);
    return offset >= -1 && offset <= 5;
}

} // namespace

bool CTradingCalendar::IsHoliday(int32_t date)
{
    const int md = date % 10000;
    if (md == 101 || md == 405)
        return true;
    if (md >= 501 && md <= 503)
        return true;
    if (md >= 1001 && md <= 1007)
        return true;
    return InSpringFestival(date);
}

std::vector<int32_t> CTradingCalendar::Build(int32_t first, int32_t last)
{
    std::vector<int32_t> days;
    if (!common::IsValidDate(first) || !common::IsValidDate(last) || first > last)
        return days;
    for (int64_t d = common::DaysFromCivil(first), end = common::DaysFromCivil(last); d <= end; ++d) {
        const int32_t date = common::CivilFromDays(d);
        const int wd = common::WeekdayOf(date);
        if (wd == 0 || wd == 6 || IsHoliday(date))
            continue;
        days.push_back(date);
    }
    return days;
}

} // namespace terminal
