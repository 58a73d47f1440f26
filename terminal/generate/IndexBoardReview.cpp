// Drawing and reviewing index-board members from seeded random streams.
#include "terminal/generate/IndexBoardReview.h"

#include "terminal/generate/Random.h"

#include <algorithm>

namespace terminal {

// Simulates the membership of each index board by walking the calendar's reviews in date order. At
// each one delisted members are closed first, then some of the rest are dropped at random, and the
// freed places are filled by drawing from eligible stocks. What is left at the end is closed too,
// so each stay becomes one span of calendar positions. These spans are returned per stock and also
// turned into dated periods per board.
const std::array<SIndexBoardInfo, 13> kSampleIndexBoards = {{
    {1, "上证50", 50, EUniverse::Shanghai},     {2, "上证180", 180, EUniverse::Shanghai},
    {3, "沪深300", 300, EUniverse::Any},        {5, "中证500", 500, EUniverse::Any},
    {12, "深证成指", 500, EUniverse::Shenzhen}, {13, "深证100", 100, EUniverse::Shenzhen},
    {24, "中证100", 100, EUniverse::Any},       {38, "上证380", 380, EUniverse::Shanghai},
    {39, "中证800", 800, EUniverse::Any},       {40, "创业板指", 100, EUniverse::Shenzhen},
    {41, "中小板指", 100, EUniverse::Shenzhen}, {42, "上证红利", 50, EUniverse::Shanghai},
    {43, "深证红利", 40, EUniverse::Shenzhen},
}};

namespace {

constexpr int32_t kOpenEnd = 99991231;

bool InUniverse(const SReviewStock& s, EUniverse u)
{
    // For a single-exchange universe both sides are "is Shanghai" flags, so a Shenzhen board
    // accepts a stock when both are false.
    return u == EUniverse::Any || (u == EUniverse::Shanghai) == s.shanghai;
}

std::vector<int> ReviewDays(const std::vector<int32_t>& days)
{
    // Position 0 stands for the initial draw, so each board is filled from the first day.
    std::vector<int> reviews{0};
    for (std::size_t t = 1; t < days.size(); ++t) {
        const int md = days[t] % 10000, prevMd = days[t - 1] % 10000;
        // Month and day are compared as one number, 615 being 15 June. The test looks for a
        // crossing between neighbouring days, so a weekend on the 15th moves the date to the next
        // trading day.
        if ((md >= 615 && prevMd < 615 && md < 1215) || (md >= 1215 && prevMd < 1215))
            reviews.push_back(int(t));
    }
    return reviews;
}

} // namespace

void CIndexBoardReview::Run(uint64_t seed, uint64_t stream, const std::vector<int32_t>& days,
                            const std::vector<SReviewStock>& stocks,
                            std::vector<std::vector<SMembership>>& memberships,
                            BoardHistoryMap& history)
{
    const int n = int(days.size());
    const std::size_t count = stocks.size();
    memberships.assign(count, {});
    const std::vector<int> reviews = ReviewDays(days);
    for (std::size_t k = 0; k < kSampleIndexBoards.size(); ++k) {
        const SIndexBoardInfo& board = kSampleIndexBoards[k];
        // Each board has its own stream, so the draws for one board do not shift those of the
        // next.
        CRandom rnd(seed, stream, k);
        int eligible = 0;
        for (const SReviewStock& s : stocks)
            eligible += InUniverse(s, board.universe);
        // Small markets get smaller boards: with 500 eligible stocks a board of 180 shrinks to
        // 125, while a board of 50 keeps its size.
        const int size = std::min(board.size, std::max(3, eligible / 4));
        std::vector<std::pair<int, int>> members; // (stock, first position)
        std::vector<char> isMember(count, 0);
        std::vector<int> leftAt(count, -1);
        auto close = [&](int stock, int first, int last) {
            isMember[std::size_t(stock)] = 0;
            // Holds the first position after the stay. For a member dropped at r this equals r,
            // which bars it from being drawn again at the same review.
            leftAt[std::size_t(stock)] = last + 1;
            if (last >= first)
                memberships[std::size_t(stock)].push_back({int(k), first, last});
        };
        for (int r : reviews) {
            // Delisted members left on their last bar.
            std::erase_if(members, [&](const auto& m) {
                const SReviewStock& s = stocks[std::size_t(m.first)];
                // A stock whose last bar is on the review day itself is still a member here and is
                // closed at a later step.
                if (s.lastIdx >= r)
                    return false;
                close(m.first, m.second, s.lastIdx);
                return true;
            });
            if (r > 0) {
                for (std::size_t j = 0; j < members.size();) {
                    if (rnd.Uniform() < 0.1) {
                        close(members[j].first, members[j].second, r - 1);
                        // Erasing moves the next member into slot j, so j stays where it is.
                        members.erase(members.begin() + std::ptrdiff_t(j));
                    } else {
                        ++j;
                    }
                }
            }
            // Seasoned, still-listed stocks not just dropped take free places.
            std::vector<int> candidates;
            for (std::size_t i = 0; i < count; ++i) {
                const SReviewStock& s = stocks[i];
                // At least 20 further positions must remain, so a calendar of 20 days or fewer
                // leaves the boards empty.
                if (!InUniverse(s, board.universe) || s.lastIdx < r + 20 || isMember[i] ||
                    leftAt[i] == r)
                    continue;
                // The first draw takes stocks present from position 0. Later ones need 60
                // positions since listing: at r = 100 the latest listIdx is 40.
                if (r == 0 ? s.listIdx != 0 : s.listIdx > r - 60)
                    continue;
                candidates.push_back(int(i));
            }
            while (int(members.size()) < size && !candidates.empty()) {
                const std::size_t pick = std::size_t(rnd.Below(int(candidates.size())));
                members.push_back({candidates[pick], r});
                isMember[std::size_t(candidates[pick])] = 1;
                // The last candidate fills the gap, so nobody is drawn twice and removal needs no
                // shifting.
                candidates[pick] = candidates.back();
                candidates.pop_back();
            }
        }
        for (const auto& [stock, first] : members) {
            const SReviewStock& s = stocks[std::size_t(stock)];
            close(stock, first, s.delisted ? s.lastIdx : n - 1);
        }
        // Periods in the order they began, as an exchange publishes them.
        std::vector<SBoardPeriod>& out = history[board.number];
        for (std::size_t i = 0; i < count; ++i)
            for (const SMembership& m : memberships[i])
                if (m.board == int(k)) {
                    // A dropped member ends at r - 1, before the last position, so only stays that
                    // run to the calendar's end are open.
                    const bool open = m.last == n - 1 && !stocks[i].delisted;
                    out.push_back({days[std::size_t(m.first)],
                                   open ? kOpenEnd : days[std::size_t(m.last)], stocks[i].fullCode});
                }
        // Stability keeps stocks that joined on the same day in stock order, so the output is
        // reproducible.
        std::stable_sort(out.begin(), out.end(),
                         [](const auto& a, const auto& b) { return a.firstDate < b.firstDate; });
    }
}

} // namespace terminal
