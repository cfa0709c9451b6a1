#pragma once

#include <string>
#include <vector>

#include "plot/plot.h"
#include "similarity/similarity_matrix.h"

// The matrix as coloured cells, rows and columns in `order` (the dendrogram's
// leaf order), the names on both axes where the cells leave room for them
// (every name from 9 px cells up, else every k-th), and a colour bar with
// ticks. By default the scale ends at the 98th percentile of the values, so
// that one outlier cannot wash every other cell into one colour: larger
// values take the last colour, and the bar says so. Structures far from all
// others (their median distance beyond the medians' upper fence) are left out
// of the percentile, which one outlier among a few dozen would otherwise
// decide. A clip percentile of 0
// (or 100 and above) spans the full range instead. Cells that are not a
// number are grey. Beyond largestVectorHeatMap structures the cells are one
// embedded raster; names and bar stay vector.
constexpr std::size_t largestVectorHeatMap = 200;
// Beyond this many structures a raster pixel shows the smallest of a block of cells.
constexpr std::size_t largestRasterSide = 2500;

struct HeatMapOptions {
    double clipPercentile = 98;
};

// The colour scale: value / end is the fraction scaleColour takes.
struct HeatMapScale {
    double end = 1, step = 1;
    std::vector<double> ticks;
    bool clipping = false;     // a percentile was asked for
    bool clipped = false;      // and some values lie beyond it
    std::size_t outliers = 0;  // structures left out of the percentile
};
HeatMapScale heatMapScale(const SimilarityMatrix& matrix, const HeatMapOptions& options = {});

Plot heatMap(const SimilarityMatrix& matrix, const std::vector<int>& order, const std::vector<std::string>& names,
             const std::string& title, const HeatMapOptions& options = {});

// Where the cells of that picture lie: the top-left corner of the first
// cell and the side of one, in picture pixels.
struct HeatMapGrid {
    double left = 0, top = 0, cell = 0;
    std::size_t count = 0;
};
HeatMapGrid heatMapGrid(const std::vector<int>& order, const std::vector<std::string>& names);

// The two structures of the cell at picture point (x, y), row first; false
// outside the cells.
bool heatMapCellAt(const HeatMapGrid& grid, const std::vector<int>& order, double x, double y, int& rowStructure,
                   int& columnStructure);
