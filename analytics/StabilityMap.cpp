// Neighbourhood medians and heat maps of a sweep's figures.
#include "analytics/StabilityMap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

namespace analytics {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double MedianOf(std::vector<double>& values)
{
    if (values.empty())
        return kNaN;
    std::size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(mid), values.end());
    double upper = values[mid];
    if (values.size() % 2 == 1)
        return upper;
    double lower = *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(mid));
    return (lower + upper) / 2;
}

bool Neighbours(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > 1)
            return false;
    return true;
}

void CheckPlaces(const SGridFigures& grid)
{
    if (grid.places.size() != grid.figure.size())
        throw std::invalid_argument("every point needs its places and its figure");
    for (const auto& p : grid.places) {
        if (p.size() != grid.axisSizes.size())
            throw std::invalid_argument("every point needs one place per axis");
        for (std::size_t a = 0; a < p.size(); ++a)
            if (p[a] < 0 || p[a] >= grid.axisSizes[a])
                throw std::invalid_argument("a point's place lies outside its axis");
    }
}

} // namespace

std::vector<double> NeighbourhoodMedian(const SGridFigures& grid)
{
    CheckPlaces(grid);
    // Points by place, so that a point's neighbours are found without a scan
    // of the whole grid when it has few axes.
    std::map<std::vector<int32_t>, std::vector<std::size_t>> byPlace;
    for (std::size_t i = 0; i < grid.places.size(); ++i)
        byPlace[grid.places[i]].push_back(i);
    const std::size_t axes = grid.axisSizes.size();
    double offsets = std::pow(3.0, double(axes));

    std::vector<double> out(grid.figure.size());
    std::vector<double> values;
    for (std::size_t i = 0; i < grid.places.size(); ++i) {
        values.clear();
        auto take = [&](std::size_t j) {
            if (!std::isnan(grid.figure[j]))
                values.push_back(grid.figure[j]);
        };
        if (offsets < double(grid.places.size())) {
            std::vector<int32_t> step(axes, -1), place(axes);
            for (;;) {
                bool inside = true;
                for (std::size_t a = 0; a < axes; ++a) {
                    place[a] = grid.places[i][a] + step[a];
                    inside = inside && place[a] >= 0 && place[a] < grid.axisSizes[a];
                }
                if (inside)
                    if (auto found = byPlace.find(place); found != byPlace.end())
                        for (std::size_t j : found->second)
                            take(j);
                std::size_t a = 0;
                while (a < axes && step[a] == 1)
                    step[a++] = -1;
                if (a == axes)
                    break;
                ++step[a];
            }
        } else {
            for (std::size_t j = 0; j < grid.places.size(); ++j)
                if (Neighbours(grid.places[i], grid.places[j]))
                    take(j);
        }
        out[i] = MedianOf(values);
    }
    return out;
}

SHeatMap HeatMapOf(const SGridFigures& grid, int32_t xAxis, int32_t yAxis, EOtherAxes others,
                   const std::vector<int32_t>& fixedPlaces)
{
    CheckPlaces(grid);
    const auto axes = int32_t(grid.axisSizes.size());
    if (xAxis < 0 || yAxis < 0 || xAxis >= axes || yAxis >= axes || xAxis == yAxis)
        throw std::invalid_argument("a heat map needs two different axes of the grid");
    if (others == EOtherAxes::fixed && fixedPlaces.size() != grid.axisSizes.size())
        throw std::invalid_argument("a heat map with fixed axes needs a place for every axis");

    SHeatMap map;
    map.xAxis = xAxis;
    map.yAxis = yAxis;
    map.xSize = grid.axisSizes[std::size_t(xAxis)];
    map.ySize = grid.axisSizes[std::size_t(yAxis)];
    map.cells.assign(std::size_t(map.xSize) * std::size_t(map.ySize), kNaN);
    for (std::size_t i = 0; i < grid.places.size(); ++i) {
        const auto& p = grid.places[i];
        if (others == EOtherAxes::fixed) {
            bool match = true;
            for (int32_t a = 0; a < axes; ++a)
                if (a != xAxis && a != yAxis && p[std::size_t(a)] != fixedPlaces[std::size_t(a)])
                    match = false;
            if (!match)
                continue;
        }
        double v = grid.figure[i];
        double& cell = map.cells[std::size_t(p[std::size_t(yAxis)]) * std::size_t(map.xSize) +
                                 std::size_t(p[std::size_t(xAxis)])];
        if (!std::isnan(v) && (std::isnan(cell) || v > cell))
            cell = v;
    }
    return map;
}

} // namespace analytics
