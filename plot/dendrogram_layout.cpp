#include "plot/dendrogram_layout.h"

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
constexpr float kPixelLimit = 1.0e6f;
constexpr int kAxisPen = 2;
constexpr Rgb kWhite{255, 255, 255};
// The colour steps, marked on the axis so that the bar colours can be read.
constexpr float kFixedTicks[] = {0.05f, 0.075f, 0.1f, 0.15f};
constexpr const char* kFixedTickTexts[] = {"0.05", "0.075", "0.1", "0.15"};
// Below this many pixels between the 0.05 and 0.075 ticks their labels overprint.
constexpr float kFixedTickGap = 40.0f;

// Truncation toward zero as the painter's int coordinates need it, safe for
// any float.
int pixel(float v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

float entry(const SimilarityMatrix& matrix, MergePair m) {
    const auto a = static_cast<std::size_t>(std::min(m.first, m.second));
    const auto b = static_cast<std::size_t>(std::max(m.first, m.second));
    return matrix[a][b];
}

void validate(const SimilarityMatrix& matrix, const std::vector<MergePair>& merges) {
    const int n = static_cast<int>(matrix.size());
    for (const std::vector<float>& row : matrix)
        if (row.size() != matrix.size()) throw std::invalid_argument("similarity matrix is not square");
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

// Row order: the first merge's pair, then repeatedly the other index of the
// lowest-numbered unused merge (from the second on) that touches a placed row.
// The merges are validated as a forest, so a merge never has both indices
// placed and "first placed index met in the order" is simply the placed one.
std::vector<int> leafOrderOf(std::size_t n, const std::vector<MergePair>& merges) {
    std::vector<int> order;
    std::vector<unsigned char> placed(n, 0), used(merges.size(), 0);
    const auto place = [&](int i) {
        order.push_back(i);
        placed[static_cast<std::size_t>(i)] = 1;
    };
    if (!merges.empty()) {
        place(merges[0].first);
        place(merges[0].second);
    }
    while (order.size() < n) {
        bool extended = false;
        for (std::size_t j = 1; j < merges.size() && !extended; ++j) {
            if (used[j]) continue;
            const bool firstPlaced = placed[static_cast<std::size_t>(merges[j].first)];
            const bool secondPlaced = placed[static_cast<std::size_t>(merges[j].second)];
            if (!firstPlaced && !secondPlaced) continue;
            place(firstPlaced ? merges[j].second : merges[j].first);
            used[j] = 1;
            extended = true;
        }
        if (!extended) place(static_cast<int>(std::find(placed.begin(), placed.end(), 0) - placed.begin()));
    }
    return order;
}

bool usableScale(float g, float span) { return g > 0.0f && std::isfinite(g) && std::isfinite(span / g); }

float scaleOf(const SimilarityMatrix& matrix, const std::vector<MergePair>& merges, float span) {
    const float last = entry(matrix, merges.back());
    if (usableScale(last, span)) return last;
    float largest = 0.0f;
    for (const MergePair& m : merges) {
        const float v = entry(matrix, m);
        if (usableScale(v, span)) largest = std::max(largest, v);
    }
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

DendrogramLayout layoutDendrogram(const SimilarityMatrix& matrix, const std::vector<MergePair>& merges, int width,
                                  int height, const std::vector<std::string>* names) {
    validate(matrix, merges);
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
    }
    const auto rowLabel = [&](int item) {
        const auto k = static_cast<std::size_t>(item);
        if (!names || k >= names->size()) return std::to_string(item);
        const std::string& name = (*names)[k];
        return name.size() <= fitting ? name : name.substr(0, fitting > 3 ? fitting - 3 : 0) + "...";
    };
    layout.plotLeft = 20 + left;
    layout.leafOrder = leafOrderOf(n, merges);
    layout.rowY.assign(n, 0.0f);
    for (std::size_t p = 0; p < n; ++p) {
        const long long y = static_cast<long long>(p) * (h - 30) / static_cast<long long>(n) + 30;
        const int item = layout.leafOrder[p];
        layout.rowY[static_cast<std::size_t>(item)] = static_cast<float>(y);
        items.emplace_back(LayoutText{5, static_cast<int>(y) - 8, rowLabel(item)});
    }
    if (merges.empty()) return layout;

    const int x0 = layout.plotLeft;
    items.emplace_back(LayoutLine{x0, 20, x0, h - 30, kAxisPen});

    const auto span = static_cast<float>(std::max(w - 30 - left, 30));
    layout.scale = scaleOf(matrix, merges, span);
    const float pixelsPerDistance = span / layout.scale;
    std::vector<float> y = layout.rowY;
    for (const MergePair& m : merges) {
        float& ya = y[static_cast<std::size_t>(m.first)];
        float& yb = y[static_cast<std::size_t>(m.second)];
        layout.nodes.push_back({ya, yb, pixelsPerDistance * entry(matrix, m)});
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
    return layout;
}

int dendrogramHeight(std::size_t rows, int visibleHeight, int minimumPitch) {
    // Rows share height - 30 (see layoutDendrogram); bounded so the product stays an int.
    const long long needed = 30 + static_cast<long long>(std::min<std::size_t>(rows, 1000000)) * std::max(minimumPitch, 1);
    return static_cast<int>(std::min<long long>(std::max<long long>(visibleHeight, needed), 1 << 30));
}
