/*
 * Overlays powder patterns on one 2θ axis. patternPlot first finds the 2θ span, either the
 * patterns' union or the caller's range, and the highest intensity inside it. It then maps both
 * onto a fixed frame through the x and y lambdas. Each pattern becomes one polyline of its
 * in-range points, a row of reflection ticks beneath the axis and a legend entry, all in the
 * colour patternColour gives its position. The picture grows by one tick row per pattern.
 */
#include "plot/pattern_plot.h"

#include "plot/named_dendrogram.h"

#include <algorithm>
#include <cmath>

Rgb patternColour(std::size_t index) {
    static const Rgb colours[] = {{0, 114, 178},  {213, 94, 0},    {0, 158, 115}, {204, 121, 167},
                                  {230, 159, 0},  {86, 180, 233},  {0, 0, 0},     {240, 228, 66}};
    // Colours repeat after eight, so a ninth pattern shares the first one's colour.
    return colours[index % 8];
}

Plot patternPlot(const std::vector<NamedPattern>& patterns, const std::string& title, double fromTwoTheta,
                 double toTwoTheta) {
    double low = 0, high = 1, top = 0;
    bool any = false;
    for (const NamedPattern& p : patterns) {
        // Empty patterns add nothing to the span, so they cannot pull it toward their twoThetaMin.
        if (p.pattern->intensity.empty()) continue;
        // The last point's 2θ: e.g. twoThetaMin 5, step 0.02 and 1001 points end at 25.
        const double end = p.pattern->twoThetaMin + double(p.pattern->intensity.size() - 1) * p.pattern->step;
        low = any ? std::min(low, p.pattern->twoThetaMin) : p.pattern->twoThetaMin;
        high = any ? std::max(high, end) : end;
        top = std::max(top, *std::max_element(p.pattern->intensity.begin(), p.pattern->intensity.end()));
        any = true;
    }
    // A caller's range replaces the data's only when it is nonempty; equal or reversed bounds keep
    // the patterns' span.
    if (toTwoTheta > fromTwoTheta) {
        low = fromTwoTheta;
        high = toTwoTheta;
    }
    // Keeps the axis width positive, NaN bounds included, so x never divides by zero.
    if (!(high > low)) high = low + 1;
    // The intensity axis fits what lies in the range.
    top = 0;
    for (const NamedPattern& p : patterns)
        for (std::size_t j = 0; j < p.pattern->intensity.size(); ++j) {
            const double t = p.pattern->twoThetaMin + double(j) * p.pattern->step;
            if (t >= low && t <= high) top = std::max(top, p.pattern->intensity[j]);
        }
    // No point in range, or all of them zero, leaves top at 1 so that y never divides by zero.
    if (!(top > 0)) top = 1;

    const double left = patternPlotLeft, right = 20, titleHeight = 30, plotWidth = patternPlotWidth, plotHeight = 360;
    // Each pattern gets a 10 px tick row below the axis, which pushes the 2θ labels down by the
    // same amount.
    const double tickRow = 10, ticksHeight = tickRow * double(patterns.size());
    const double axisY = titleHeight + plotHeight;
    Plot plot;
    plot.width = left + plotWidth + right;
    plot.items.push_back(PlotText{left, 20, title, 13});
    const auto x = [&](double twoTheta) { return left + (twoTheta - low) / (high - low) * plotWidth; };
    const auto y = [&](double intensity) { return axisY - intensity / top * plotHeight; };

    // Axes with ticks: 2θ below, intensity at the left.
    plot.items.push_back(PlotLine{left, axisY, left + plotWidth, axisY, {0, 0, 0}, 1});
    plot.items.push_back(PlotLine{left, titleHeight, left, axisY, {0, 0, 0}, 1});
    const std::vector<double> xTicks = niceTicks(high - low, 8);
    const double xStep = xTicks.size() > 1 ? xTicks[1] : 1;
    // Ticks start at the first multiple of the step at or above low, so labels fall on round
    // values. The 1e-9 slack keeps a tick at high despite rounding in the repeated addition.
    for (double t = std::ceil(low / xStep) * xStep; t <= high + 1e-9; t += xStep) {
        plot.items.push_back(PlotLine{x(t), axisY, x(t), axisY + 4, {0, 0, 0}, 1});
        plot.items.push_back(
            PlotText{x(t), axisY + ticksHeight + 16, tickLabel(t, xStep), plotFontSize, PlotText::Anchor::Middle});
    }
    for (double t : niceTicks(top, 5)) {
        // niceTicks may end one step above top; that tick would lie above the frame, so it is
        // dropped.
        if (t > top * 1.0001) break;
        plot.items.push_back(PlotLine{left - 4, y(t), left, y(t), {0, 0, 0}, 1});
        plot.items.push_back(PlotText{left - 6, y(t) + 4, tickLabel(t, niceTicks(top, 5)[1]), plotFontSize,
                                      PlotText::Anchor::End});
    }
    plot.items.push_back(PlotText{left + plotWidth / 2, axisY + ticksHeight + 34, "2\xce\xb8 (degrees)", plotFontSize,
                                  PlotText::Anchor::Middle});
    // The final true draws the label vertically, reading upward.
    plot.items.push_back(PlotText{16, titleHeight + plotHeight / 2, "intensity", plotFontSize, PlotText::Anchor::Middle,
                                  true});

    for (std::size_t k = 0; k < patterns.size(); ++k) {
        const PowderPattern& p = *patterns[k].pattern;
        const Rgb colour = patternColour(k);
        PlotPath path{{}, colour, 1};
        for (std::size_t j = 0; j < p.intensity.size(); ++j) {
            const double t = p.twoThetaMin + double(j) * p.step;
            if (t >= low && t <= high) path.points.push_back({x(t), y(p.intensity[j])});
        }
        plot.items.push_back(std::move(path));
        // The reflections of this pattern, a row of ticks under the axis.
        const double rowTop = axisY + 3 + tickRow * double(k);
        for (const Reflection& r : p.reflections)
            if (r.twoTheta >= low && r.twoTheta <= high)
                plot.items.push_back(PlotLine{x(r.twoTheta), rowTop, x(r.twoTheta), rowTop + tickRow - 3, colour, 1});
        // The legend, top right.
        const double legendY = titleHeight + 12 + 16 * double(k);
        plot.items.push_back(PlotBox{left + plotWidth - 220, legendY - 9, 18, 10, colour});
        plot.items.push_back(PlotText{left + plotWidth - 196, legendY, patterns[k].name, plotFontSize});
    }
    plot.height = axisY + ticksHeight + 46;
    return plot;
}
