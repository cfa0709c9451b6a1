#include "plot/heat_map.h"

#include <algorithm>
#include <cmath>

#include "plot/named_dendrogram.h"

Plot heatMap(const SimilarityMatrix& matrix, const std::vector<int>& order, const std::vector<std::string>& names,
             const std::string& title) {
    const std::size_t n = order.size();
    const double cell = std::clamp(std::floor(900.0 / double(std::max<std::size_t>(n, 1))), 2.0, 18.0);
    // Every k-th name, so that labels stand at least 12 px apart.
    const std::size_t every = static_cast<std::size_t>(std::max(1.0, std::ceil(12.0 / cell)));
    double labelWidth = 0;
    for (std::size_t k = 0; k < n; k += every)
        labelWidth = std::max(labelWidth, textBox({0, 0, names[static_cast<std::size_t>(order[k])], plotFontSize}).width);

    // The colour scale ends at the 98th percentile of the off-diagonal values,
    // so that a few outliers do not wash out everything else; larger values
    // take the last colour and the bar's last label says so.
    std::vector<float> values;
    for (std::size_t i = 0; i < matrix.size(); ++i)
        for (std::size_t j = i + 1; j < matrix[i].size(); ++j)
            if (std::isfinite(matrix[i][j])) values.push_back(matrix[i][j]);
    double top = 0;
    bool clipped = false;
    if (!values.empty()) {
        const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(0.98 * double(values.size())));
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
        top = values[at];
        clipped = *std::max_element(values.begin(), values.end()) > top;
    }
    const std::vector<double> ticks = niceTicks(top, 5);
    const double scaleEnd = ticks.back(), step = ticks.size() > 1 ? ticks[1] : scaleEnd;

    const double margin = 12, titleHeight = 28;
    const double left = margin + labelWidth + 6, topEdge = titleHeight + labelWidth + 6;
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
        // would make the picture hundreds of megabytes.
        PlotImage image{left, topEdge, side, side, n, n, {}, std::vector<std::uint8_t>(n * n)};
        for (int k = 0; k < 255; ++k) image.palette.push_back(scaleColour(k / 254.0));
        image.palette.push_back(notANumber);
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c < n; ++c) {
                const float v = matrix[static_cast<std::size_t>(order[r])][static_cast<std::size_t>(order[c])];
                const double f = double(v) / scaleEnd;  // as scaleColour takes it: below 0 is far
                image.indices[r * n + c] =
                    std::isnan(v) ? 255 : static_cast<std::uint8_t>(f >= 0 ? std::lround(254 * std::min(f, 1.0)) : 254);
            }
        plot.items.push_back(std::move(image));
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
    plot.height = std::max(plot.height, topEdge + barHeight + margin + 10);
    return plot;
}
