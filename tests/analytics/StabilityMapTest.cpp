// Neighbourhood medians and heat maps on small grids worked by hand: a lone
// peak loses to a plateau, missing and refused points, corners and edges,
// and both ways of taking the other axes.
#include "analytics/StabilityMap.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using analytics::EOtherAxes;
using analytics::HeatMapOf;
using analytics::NeighbourhoodMedian;
using analytics::SGridFigures;

// A full grid of two axes whose figure is f(x, y).
template <class F>
SGridFigures Full2d(int32_t xs, int32_t ys, F f)
{
    SGridFigures g;
    g.axisSizes = {xs, ys};
    for (int32_t y = 0; y < ys; ++y)
        for (int32_t x = 0; x < xs; ++x) {
            g.places.push_back({x, y});
            g.figure.push_back(f(x, y));
        }
    return g;
}

TEST(StabilityMap, APlateauBeatsALonePeak)
{
    // A spike of 2.0 at (0, 0) among 0.1, and a plateau of 1.0 over
    // x, y in 2..4.
    auto g = Full2d(5, 5, [](int32_t x, int32_t y) {
        if (x == 0 && y == 0)
            return 2.0;
        return x >= 2 && y >= 2 ? 1.0 : 0.1;
    });
    auto m = NeighbourhoodMedian(g);
    EXPECT_DOUBLE_EQ(m[0], 0.1);            // the spike's neighbours are 0.1
    EXPECT_DOUBLE_EQ(m[3 * 5 + 3], 1.0);    // inside the plateau
    EXPECT_DOUBLE_EQ(m[4 * 5 + 4], 1.0);    // its corner: 4 points, all 1.0
    // (2, 2): 9 points, 5 of them 0.1 and 4 of them 1.0
    EXPECT_DOUBLE_EQ(m[2 * 5 + 2], 0.1);
    auto best = std::max_element(m.begin(), m.end()) - m.begin();
    EXPECT_GE(g.places[std::size_t(best)][0], 2);
}

TEST(StabilityMap, MedianLeavesOutMissingFiguresAndPoints)
{
    SGridFigures g;
    g.axisSizes = {3, 1};
    g.places = {{0, 0}, {1, 0}, {2, 0}};
    g.figure = {1.0, NAN, 4.0};
    auto m = NeighbourhoodMedian(g);
    EXPECT_DOUBLE_EQ(m[0], 1.0);
    EXPECT_DOUBLE_EQ(m[1], 2.5); // mean of the two middle figures
    EXPECT_DOUBLE_EQ(m[2], 4.0);

    g.figure = {NAN, NAN, NAN};
    for (double v : NeighbourhoodMedian(g))
        EXPECT_TRUE(std::isnan(v));

    g.places[1] = {0, 0}; // two points at one place: both count
    g.figure = {1.0, 3.0, 10.0};
    EXPECT_DOUBLE_EQ(NeighbourhoodMedian(g)[0], 2.0);
}

TEST(StabilityMap, ManyAxesGiveTheSameMediansEitherWay)
{
    // Four axes of 3 values, 81 points: 3^4 neighbour places, the same as
    // the points, so the scan is used; a copy with one point fewer uses the
    // place index. Both must agree where the points agree.
    SGridFigures g;
    g.axisSizes = {3, 3, 3, 3};
    for (int32_t i = 0; i < 81; ++i) {
        g.places.push_back({i % 3, i / 3 % 3, i / 9 % 3, i / 27});
        g.figure.push_back(double((i * 37) % 11));
    }
    auto scanned = NeighbourhoodMedian(g);
    SGridFigures more = g;
    more.axisSizes = {3, 3, 3, 4};
    more.places.push_back({0, 0, 0, 3});
    more.figure.push_back(NAN);
    auto indexed = NeighbourhoodMedian(more);
    for (std::size_t i = 0; i < 81; ++i)
        EXPECT_DOUBLE_EQ(scanned[i], indexed[i]) << i;
}

TEST(StabilityMap, HeatMapsWithFixedAndBestOtherAxes)
{
    // Axes: x (2 values), y (2 values), z (3 values); figure = x + 10 y + 100 z.
    SGridFigures g;
    g.axisSizes = {2, 2, 3};
    for (int32_t z = 0; z < 3; ++z)
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x) {
                if (x == 1 && y == 1 && z == 1)
                    continue; // a point the grid refused
                g.places.push_back({x, y, z});
                g.figure.push_back(x + 10 * y + 100 * z);
            }
    auto fixed = HeatMapOf(g, 0, 1, EOtherAxes::fixed, {0, 0, 1});
    ASSERT_EQ(fixed.cells.size(), 4u);
    EXPECT_EQ(fixed.cells[0], 100);
    EXPECT_EQ(fixed.cells[1], 101);
    EXPECT_EQ(fixed.cells[2], 110);
    EXPECT_TRUE(std::isnan(fixed.cells[3]));

    auto best = HeatMapOf(g, 2, 0, EOtherAxes::best);
    EXPECT_EQ(best.xSize, 3);
    EXPECT_EQ(best.ySize, 2);
    EXPECT_EQ(best.cells[0 * 3 + 1], 110); // x = 0, z = 1: best over y
    EXPECT_EQ(best.cells[1 * 3 + 1], 101); // x = 1, z = 1: y = 1 refused
    EXPECT_EQ(best.cells[1 * 3 + 2], 211);

    EXPECT_THROW(HeatMapOf(g, 0, 0, EOtherAxes::best), std::invalid_argument);
    EXPECT_THROW(HeatMapOf(g, 0, 3, EOtherAxes::best), std::invalid_argument);
    EXPECT_THROW(HeatMapOf(g, 0, 1, EOtherAxes::fixed, {0}), std::invalid_argument);
    g.places[0] = {2, 0, 0};
    EXPECT_THROW(NeighbourhoodMedian(g), std::invalid_argument);
}

} // namespace
