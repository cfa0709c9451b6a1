#include "plot/heat_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "plot/named_dendrogram.h"

namespace {

double cellSide(std::size_t n) { return std::clamp(std::floor(900.0 / double(std::max<std::size_t>(n, 1))), 2.0, 18.0); }

// Every k-th name, so that labels stand at least 12 px apart.
std::size_t labelEvery(double cell) { return static_cast<std::size_t>(std::max(1.0, std::ceil(12.0 / cell))); }

double labelWidthOf(const std::vector<int>& order, const std::vector<std::string>& names, std::size_t every) {
    double width = 0;
    for (std::size_t k = 0; k < order.size(); k += every)
        width = std::max(width, textBox({0, 0, names[static_cast<std::size_t>(order[k])], plotFontSize}).width);
    return width;
}

constexpr double kMargin = 12, kTitleHeight = 28;

// Structures far from all others: each structure's median distance to the
// rest, against the medians' upper fence Q3 + 3 IQR (the IQR at least a tenth
// of the middle median, so that equal medians do not make every slightly
// larger one an outlier). Fewer than five structures have none.
std::vector<bool> outlyingStructures(const SimilarityMatrix& matrix) {
    const std::size_t n = matrix.size();
    std::vector<bool> outlying(n, false);
    if (n < 5) return outlying;
    std::vector<float> medians(n, std::numeric_limits<float>::quiet_NaN()), row;
    for (std::size_t i = 0; i < n; ++i) {
        row.clear();
        for (std::size_t j = 0; j < n; ++j)
            if (j != i && std::isfinite(matrix[std::min(i, j)][std::max(i, j)]))
                row.push_back(matrix[std::min(i, j)][std::max(i, j)]);
        if (row.empty()) continue;
        std::nth_element(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(row.size() / 2), row.end());
        medians[i] = row[row.size() / 2];
    }
    std::vector<float> sorted;
    for (float m : medians)
        if (!std::isnan(m)) sorted.push_back(m);
    if (sorted.size() < 5) return outlying;
    std::sort(sorted.begin(), sorted.end());
    const double q1 = sorted[sorted.size() / 4], q3 = sorted[(3 * sorted.size()) / 4];
    const double middle = sorted[sorted.size() / 2];
    const double fence = q3 + 3 * std::max(q3 - q1, 0.1 * std::fabs(middle));
    for (std::size_t i = 0; i < n; ++i) outlying[i] = !std::isnan(medians[i]) && medians[i] > fence;
    return outlying;
}

std::string percentileText(double p) {
    char text[48];
    const long whole = std::lround(p);
    const char* suffix = "th";
    if (double(whole) == p && (whole % 100 < 11 || whole % 100 > 13)) {
        if (whole % 10 == 1) suffix = "st";
        if (whole % 10 == 2) suffix = "nd";
        if (whole % 10 == 3) suffix = "rd";
    }
    std::snprintf(text, sizeof text, "%g%s percentile", p, suffix);
    return text;
}

}  // namespace

HeatMapGrid heatMapGrid(const std::vector<int>& order, const std::vector<std::string>& names) {
    HeatMapGrid grid;
    grid.count = order.size();
    grid.cell = cellSide(grid.count);
    const double labelWidth = labelWidthOf(order, names, labelEvery(grid.cell));
    grid.left = kMargin + labelWidth + 6;
    grid.top = kTitleHeight + labelWidth + 6;
    return grid;
}

bool heatMapCellAt(const HeatMapGrid& grid, const std::vector<int>& order, double x, double y, int& rowStructure,
                   int& columnStructure) {
    const double side = grid.cell * double(grid.count);
    if (!(x >= grid.left && y >= grid.top && x < grid.left + side && y < grid.top + side)) return false;
    const auto row = std::min(grid.count - 1, static_cast<std::size_t>((y - grid.top) / grid.cell));
    const auto column = std::min(grid.count - 1, static_cast<std::size_t>((x - grid.left) / grid.cell));
    rowStructure = order[row];
    columnStructure = order[column];
    return true;
}

HeatMapScale heatMapScale(const SimilarityMatrix& matrix, const HeatMapOptions& options) {
    // The colour scale ends at the chosen percentile of the off-diagonal
    // values, or at the largest; larger values take the last colour and the
    // bar's last label says so. A structure far from all others puts 2/n of
    // the values far out, more than any high percentile leaves out at small
    // n, so the percentile is taken over the pairs of the other structures.
    const bool clipping = options.clipPercentile > 0 && options.clipPercentile < 100;
    const std::vector<bool> outlying = clipping ? outlyingStructures(matrix) : std::vector<bool>(matrix.size(), false);
    const std::size_t outliers = static_cast<std::size_t>(std::count(outlying.begin(), outlying.end(), true));
    std::vector<float> values;
    float largest = 0;
    for (std::size_t i = 0; i < matrix.size(); ++i)
        for (std::size_t j = i + 1; j < matrix[i].size(); ++j)
            if (std::isfinite(matrix[i][j])) {
                largest = std::max(largest, matrix[i][j]);
                if (!outlying[i] && !outlying[j]) values.push_back(matrix[i][j]);
            }
    double top = 0;
    bool clipped = false;
    if (!values.empty()) {
        const double fraction = clipping ? options.clipPercentile / 100 : 1.0;
        const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(fraction * double(values.size())));
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
        top = values[at];
        clipped = largest > top;
    }
    HeatMapScale scale;
    scale.ticks = niceTicks(top, 5);
    scale.end = scale.ticks.back();
    scale.step = scale.ticks.size() > 1 ? scale.ticks[1] : scale.end;
    scale.clipped = clipped;
    scale.clipping = clipping;
    scale.outliers = outliers;
    return scale;
}

Plot heatMap(const SimilarityMatrix& matrix, const std::vector<int>& order, const std::vector<std::string>& names,
             const std::string& title, const HeatMapOptions& options) {
    const std::size_t n = order.size();
    const HeatMapGrid grid = heatMapGrid(order, names);
    const double cell = grid.cell;
    const std::size_t every = labelEvery(cell);

    const HeatMapScale scale = heatMapScale(matrix, options);
    const std::vector<double>& ticks = scale.ticks;
    const double scaleEnd = scale.end, step = scale.step;
    const bool clipped = scale.clipped, clipping = scale.clipping;
    const std::size_t outliers = scale.outliers;

    const double margin = kMargin, left = grid.left, topEdge = grid.top;
    const double side = cell * double(n);
    Plot plot;
    plot.width = left + side + 110;
    plot.height = topEdge + side + margin + 10;
    plot.items.push_back(PlotText{margin, 18, title, 13});
    const Rgb notANumber{170, 170, 170};
    if (n <= largestVectorHeatMap) {
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c < n; ++c) {
                const float v = matrix[static_cast<std::size_t>(order[r])][static_cast<std::size_t>(order[c])];
                const Rgb fill = std::isnan(v) ? notANumber : scaleColour(double(v) / scaleEnd);
                plot.items.push_back(PlotBox{left + cell * double(c), topEdge + cell * double(r), cell, cell, fill});
            }
    } else {
        // One pixel a cell, 255 steps of the scale and grey: a box per cell
        // would make the picture hundreds of megabytes. Beyond
        // largestRasterSide structures a pixel stands for a block of cells
        // and shows the smallest of them, so near-duplicates stay visible
        // and the picture stays a few megabytes whatever the values.
        const std::size_t block = (n + largestRasterSide - 1) / largestRasterSide;
        const std::size_t pixels = (n + block - 1) / block;
        PlotImage image{left, topEdge, side, side, pixels, pixels, {}, std::vector<std::uint8_t>(pixels * pixels)};
        for (int k = 0; k < 255; ++k) image.palette.push_back(scaleColour(k / 254.0));
        image.palette.push_back(notANumber);
        for (std::size_t pr = 0; pr < pixels; ++pr)
            for (std::size_t pc = 0; pc < pixels; ++pc) {
                float v = std::numeric_limits<float>::quiet_NaN();
                for (std::size_t r = pr * block; r < std::min(n, (pr + 1) * block); ++r)
                    for (std::size_t c = pc * block; c < std::min(n, (pc + 1) * block); ++c) {
                        const float cellValue =
                            matrix[static_cast<std::size_t>(order[r])][static_cast<std::size_t>(order[c])];
                        if (std::isnan(v) || cellValue < v) v = cellValue;
                    }
                const double f = double(v) / scaleEnd;  // as scaleColour takes it: below 0 is far
                image.indices[pr * pixels + pc] =
                    std::isnan(v) ? 255 : static_cast<std::uint8_t>(f >= 0 ? std::lround(254 * std::min(f, 1.0)) : 254);
            }
        plot.items.push_back(std::move(image));
        if (block > 1)
            plot.items.push_back(PlotText{left, topEdge + side + 16,
                                          "each pixel: the smallest of " + std::to_string(block) + " x " +
                                              std::to_string(block) + " cells",
                                          plotFontSize - 1});
    }
    for (std::size_t k = 0; k < n; k += every) {
        const std::string& name = names[static_cast<std::size_t>(order[k])];
        const double centre = cell * (double(k) + 0.5);
        plot.items.push_back(PlotText{left - 4, topEdge + centre + 4, name, plotFontSize, PlotText::Anchor::End});
        plot.items.push_back(
            PlotText{left + centre + 4, topEdge - 4, name, plotFontSize, PlotText::Anchor::Start, true});
    }
    // The colour bar, 0 at the bottom.
    const double barX = left + side + 20, barHeight = std::max(120.0, std::min(side, 400.0));
    for (int k = 0; k < 50; ++k)
        plot.items.push_back(PlotBox{barX, topEdge + barHeight * (49 - k) / 50, 14, barHeight / 50 + 0.5,
                                     scaleColour((k + 0.5) / 50)});
    for (double t : ticks) {
        const double ty = topEdge + barHeight * (1 - t / scaleEnd);
        plot.items.push_back(PlotLine{barX + 14, ty, barX + 18, ty, {0, 0, 0}, 1});
        const bool last = t == ticks.back() && clipped;
        plot.items.push_back(PlotText{barX + 21, ty + 4, (last ? "\xe2\x89\xa5 " : "") + tickLabel(t, step), plotFontSize});
    }
    // What the scale spans, under the bar.
    std::string range = clipping ? "colours clipped at the " + percentileText(options.clipPercentile)
                                 : std::string("colours span the full range");
    if (outliers > 0)
        range += " of the pairs without " + std::to_string(outliers) + " outlying structure" + (outliers > 1 ? "s" : "");
    plot.items.push_back(PlotText{barX, topEdge + barHeight + 18, range, plotFontSize - 1});
    plot.width = std::max(plot.width, barX + textBox({0, 0, range, plotFontSize - 1}).width + margin);
    plot.height = std::max(plot.height, topEdge + barHeight + margin + 24);
    return plot;
}
