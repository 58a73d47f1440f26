// Whether a sweep's best setting sits on a plateau or on a lone peak: each
// grid point's figure beside the median of its neighbourhood (the points one
// step away or less on every axis), and heat maps of a figure over two axes
// with the other axes held fixed or taken at their best.
#pragma once

#include <cstdint>
#include <vector>

namespace analytics {

// A grid of points: each point's place on every axis (0 to the axis' size
// - 1, in the axis' own order) and its figure (NaN: none, e.g. a refused
// combination). Not every place needs a point.
struct SGridFigures {
    std::vector<int32_t> axisSizes;
    std::vector<std::vector<int32_t>> places; // per point, one per axis
    std::vector<double> figure;               // per point
};

// Per point, the median of the figures of the points whose places differ by
// at most one on every axis, the point itself included; NaN figures are left
// out, and a point whose neighbourhood has none gets NaN. An even count takes
// the mean of the two middle figures.
std::vector<double> NeighbourhoodMedian(const SGridFigures& grid);

// How the axes other than the map's two are taken.
enum class EOtherAxes {
    fixed, // at the places given
    best,  // the highest figure over them
};

// A figure over axes x (columns) and y (rows); cells[y * xSize + x], NaN
// where no point is.
struct SHeatMap {
    int32_t xAxis = 0, yAxis = 0;
    int32_t xSize = 0, ySize = 0;
    std::vector<double> cells;
};

// `fixedPlaces` gives, with EOtherAxes::fixed, the place of every axis (the
// map's own two are ignored). Throws std::invalid_argument for an axis out of
// range or x equal to y.
SHeatMap HeatMapOf(const SGridFigures& grid, int32_t xAxis, int32_t yAxis, EOtherAxes others,
                   const std::vector<int32_t>& fixedPlaces = {});

} // namespace analytics
