#pragma once

#include <string>
#include <vector>

#include "plot/plot.h"
#include "similarity/similarity_matrix.h"

// The matrix as coloured cells, rows and columns in `order` (the dendrogram's
// leaf order), the names on both axes where the cells leave room for them
// (every name from 9 px cells up, else every k-th), and a colour bar with
// ticks up to the 98th percentile of the values (larger ones take its last
// colour). Cells that are not a number are grey. Beyond largestVectorHeatMap
// structures the cells are one embedded raster; names and bar stay vector.
constexpr std::size_t largestVectorHeatMap = 200;
Plot heatMap(const SimilarityMatrix& matrix, const std::vector<int>& order, const std::vector<std::string>& names,
             const std::string& title);
