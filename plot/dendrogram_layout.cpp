#include "plot/dendrogram_layout.h"

#include "plot/leaf_order.h"
#include "plot/plot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <numeric>
#include <stdexcept>

namespace {

constexpr int kMinimumSide = 60;
constexpr int kCharacterWidth = 7;  // of the painter's small font, generously
constexpr int kDigitWidth = 9;      // digits run wider: 8 pixels in the usual desktop font
constexpr float kPixelLimit = 1.0e6f;
constexpr int kAxisPen = 2;
constexpr Rgb kWhite{255, 255, 255};
// The colour steps, marked on the axis so that the bar colours can be read.
constexpr float kFixedTicks[] = {0.05f, 0.075f, 0.1f, 0.15f};
constexpr const char* kFixedTickTexts[] = {"0.05", "0.075", "0.1", "0.15"};
// The legend's bands: a distance inside each and its text (the bounds of distanceColour).
constexpr int kLegendHeight = 22;
constexpr float kLegendSamples[] = {0.01f, 0.03f, 0.06f, 0.08f, 0.12f, 0.2f};
constexpr const char* kLegendTexts[] = {"< 0.02", "< 0.05", "< 0.075", "< 0.1", "< 0.15", "\xe2\x89\xa5 0.15"};
// Below this many pixels between the 0.05 and 0.075 ticks their labels overprint.
constexpr float kFixedTickGap = 40.0f;

// Truncation toward zero as the painter's int coordinates need it, safe for
// any float.
int pixel(float v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

void validate(const SimilarityMatrix& matrix, const Clustering& clustering) {
    const std::vector<MergePair>& merges = clustering.merges;
    const int n = static_cast<int>(matrix.size());
    for (const std::vector<float>& row : matrix)
        if (row.size() != matrix.size()) throw std::invalid_argument("similarity matrix is not square");
    if (clustering.distances.size() != merges.size())
        throw std::invalid_argument("a merge without its height, or a height without its merge");
    // Union-find: a merge inside one component would make the rows ambiguous.
    std::vector<std::size_t> parent(matrix.size());
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    const auto root = [&](int index) {
        auto i = static_cast<std::size_t>(index);
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (const MergePair& m : merges) {
        if (m.first < 0 || m.second < 0 || m.first >= n || m.second >= n)
            throw std::invalid_argument("merge names a structure outside the matrix");
        const std::size_t a = root(m.first), b = root(m.second);
        if (a == b) throw std::invalid_argument("merge joins structures already joined");
        parent[a] = b;
    }
}

bool usableScale(float g, float span) { return g > 0.0f && std::isfinite(g) && std::isfinite(span / g); }

float scaleOf(const std::vector<float>& heights, float span) {
    const float last = heights.back();
    if (usableScale(last, span)) return last;
    float largest = 0.0f;
    for (const float v : heights)
        if (usableScale(v, span)) largest = std::max(largest, v);
    return largest > 0.0f ? largest : kFixedTicks[3];
}

std::string formatted(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

Rgb distanceColour(float d) {
    if (d < 0.02f) return {50, 150, 50};
    if (d < 0.05f) return {50, 200, 50};
    if (d < 0.075f) return {200, 255, 50};
    if (d < 0.1f) return {255, 200, 20};
    if (d < 0.15f) return {255, 50, 50};
    return {150, 50, 50};
}

DendrogramLayout layoutDendrogram(const SimilarityMatrix& matrix, const Clustering& clustering, int width, int height,
                                  const std::vector<std::string>* names) {
    validate(matrix, clustering);
    const std::vector<MergePair>& merges = clustering.merges;
    DendrogramLayout layout;
    const int w = std::max(width, kMinimumSide);
    const int h = std::max(height, kMinimumSide);
    layout.width = w;
    layout.height = h;
    auto& items = layout.items;
    items.emplace_back(LayoutRect{0, 0, w, h, kWhite, 1});

    const std::size_t n = matrix.size();
    // Names need a column of their own left of the plot (ids fit in the 20
    // pixels before the axis): as wide as the longest name at about 7 pixels
    // a character, at most half the surface; longer names are cut with "...".
    int left = 0;
    std::size_t fitting = 0;
    if (names) {
        std::size_t longest = 0;
        for (const std::string& name : *names) longest = std::max(longest, name.size());
        left = std::clamp(static_cast<int>(std::min<std::size_t>(longest, 1000)) * kCharacterWidth - 10, 0,
                          std::max(0, w / 2 - 20));
        fitting = static_cast<std::size_t>((left + 10) / kCharacterWidth);
    } else if (n > 0) {
        // Ids of up to two digits fit in the 20 pixels before the axis; each
        // further digit moves the axis right, so no bar covers an id.
        const std::size_t digits = std::to_string(n - 1).size();
        left = digits > 2 ? static_cast<int>(digits - 2) * kDigitWidth + 1 : 0;
    }
    const auto rowLabel = [&](int item) {
        const auto k = static_cast<std::size_t>(item);
        if (!names || k >= names->size()) return std::to_string(item);
        const std::string& name = (*names)[k];
        return name.size() <= fitting ? name : name.substr(0, fitting > 3 ? fitting - 3 : 0) + "...";
    };
    layout.plotLeft = 20 + left;
    layout.leafOrder = dendrogramLeafOrder(merges, n);
    layout.rowY.assign(n, 0.0f);
    // With bars, the colour legend takes a strip along the bottom.
    const int rowsBottom = h - 30 - (merges.empty() ? 0 : kLegendHeight);
    for (std::size_t p = 0; p < n; ++p) {
        const long long y = static_cast<long long>(p) * rowsBottom / static_cast<long long>(n) + 30;
        const int item = layout.leafOrder[p];
        layout.rowY[static_cast<std::size_t>(item)] = static_cast<float>(y);
        items.emplace_back(LayoutText{5, static_cast<int>(y) - 8, rowLabel(item)});
    }
    if (merges.empty()) return layout;

    const int x0 = layout.plotLeft;
    items.emplace_back(LayoutLine{x0, 20, x0, rowsBottom, kAxisPen});

    const auto span = static_cast<float>(std::max(w - 30 - left, 30));
    layout.scale = scaleOf(clustering.distances, span);
    const float pixelsPerDistance = span / layout.scale;
    std::vector<float> y = layout.rowY;
    for (std::size_t k = 0; k < merges.size(); ++k) {
        float& ya = y[static_cast<std::size_t>(merges[k].first)];
        float& yb = y[static_cast<std::size_t>(merges[k].second)];
        layout.nodes.push_back({ya, yb, pixelsPerDistance * clustering.distances[k]});
        ya = yb = (ya + yb) * 0.5f;
    }

    items.emplace_back(LayoutLine{x0, 20, w - 10, 20, kAxisPen});

    layout.distancePerPixel = 1.0f / pixelsPerDistance;
    const float lastX = layout.nodes.back().x;
    if (std::isfinite(lastX)) {
        items.emplace_back(LayoutText{pixel(lastX + float(left)), 3, formatted("%0.3f", layout.distancePerPixel * lastX)});
        const int xt = pixel(lastX + float(x0));
        items.emplace_back(LayoutLine{xt, 15, xt, 20, kAxisPen});
    }
    // The fixed ticks, unless they would crowd (distances of several units put
    // them all within a few pixels): then 1-2-5 ticks over the actual range,
    // about 70 pixels apart and clear of the scale label.
    // A coarse step may leave only one tick clear of the scale label (0, 5 and
    // 10 of 10.8, say): finer steps are tried, down to about 35 pixels apart.
    std::vector<std::pair<float, std::string>> niceOnes;
    const bool crowded = span * 0.025f / layout.scale < kFixedTickGap;
    for (int count = std::max(1, static_cast<int>(span / 70)); crowded && niceOnes.size() < 2 &&
                                                                count <= std::max(2, static_cast<int>(span / 35));
         ++count) {
        niceOnes.clear();
        const std::vector<double> ticks = niceTicks(layout.scale, count);
        const double step = ticks.size() > 1 ? ticks[1] : double(layout.scale);
        const float scaleX = std::isfinite(lastX) ? lastX : span;
        for (double v : ticks) {
            const float xv = static_cast<float>(double(span) * v / double(layout.scale));
            if (v > 0 && xv < scaleX - 50) niceOnes.emplace_back(xv, tickLabel(v, step));
        }
    }
    if (crowded && !niceOnes.empty()) {
        for (const auto& [xv, text] : niceOnes) {
            items.emplace_back(LayoutText{pixel(xv + float(left)), 3, text});
            const int xt = pixel(xv + float(x0));
            items.emplace_back(LayoutLine{xt, 15, xt, 20, kAxisPen});
        }
    } else {
        for (std::size_t t = 0; t < std::size(kFixedTicks); ++t) {
            const float xv = span * kFixedTicks[t] / layout.scale;
            // A tick at the scale label's place keeps its mark but not its text.
            if (!(std::isfinite(lastX) && std::fabs(xv - lastX) < kFixedTickGap))
                items.emplace_back(LayoutText{pixel(xv + float(left)), 3, kFixedTickTexts[t]});
            const int xt = pixel(xv + float(x0));
            items.emplace_back(LayoutLine{xt, 15, xt, 20, kAxisPen});
        }
    }

    // Last merge first, so the bars of closer pairs paint over the wider ones.
    for (auto node = layout.nodes.rbegin(); node != layout.nodes.rend(); ++node) {
        const int barWidth = std::isfinite(node->x) ? std::max(0, pixel(node->x)) : 0;
        items.emplace_back(LayoutRect{x0, pixel(std::min(node->y1, node->y2)), barWidth,
                                      pixel(std::fabs(node->y1 - node->y2)),
                                      distanceColour(layout.distancePerPixel * node->x), kAxisPen});
    }

    // The legend: a swatch of each bar colour with the distances it stands for.
    int legendX = 5;
    for (std::size_t band = 0; band < std::size(kLegendTexts); ++band) {
        items.emplace_back(LayoutRect{legendX, h - 18, 12, 12, distanceColour(kLegendSamples[band]), 1});
        items.emplace_back(LayoutText{legendX + 15, h - 20, kLegendTexts[band]});
        legendX += 15 + kCharacterWidth * static_cast<int>(std::string(kLegendTexts[band]).size()) + 6;
    }
    return layout;
}

int dendrogramHeight(std::size_t rows, int visibleHeight, int minimumPitch) {
    // Rows share height - 30 less the legend (see layoutDendrogram); bounded so the product stays an int.
    const long long needed = 30 + kLegendHeight + static_cast<long long>(std::min<std::size_t>(rows, 1000000)) * std::max(minimumPitch, 1);
    return static_cast<int>(std::min<long long>(std::max<long long>(visibleHeight, needed), 1 << 30));
}
