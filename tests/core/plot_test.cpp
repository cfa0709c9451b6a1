// The pictures written to files: a named dendrogram and a heat map at 2, 22
// and 510 structures, checked as geometry: every name appears, labels do not
// overlap, ticks stay on their axis.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "plot/heat_map.h"
#include "plot/named_dendrogram.h"
#include "similarity/clustering.h"

namespace {

std::vector<PlotText> texts(const Plot& plot) {
    std::vector<PlotText> out;
    for (const auto& item : plot.items)
        if (const auto* t = std::get_if<PlotText>(&item)) out.push_back(*t);
    return out;
}

bool overlap(const TextBox& a, const TextBox& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Boxes of the texts in one column (the same x and anchor) must not overlap.
void expectNoOverlaps(const std::vector<PlotText>& labels, const std::string& what) {
    std::vector<TextBox> boxes;
    for (const PlotText& t : labels) boxes.push_back(textBox(t));
    std::sort(boxes.begin(), boxes.end(), [](const TextBox& a, const TextBox& b) { return a.y + a.x < b.y + b.x; });
    for (std::size_t i = 1; i < boxes.size(); ++i) EXPECT_FALSE(overlap(boxes[i - 1], boxes[i])) << what << " " << i;
}

SimilarityMatrix randomMatrix(std::size_t n, double scale) {
    std::mt19937 random(static_cast<unsigned>(n));
    std::uniform_real_distribution<float> u(0, 1);
    SimilarityMatrix m(n, std::vector<float>(n, 0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) m[i][j] = m[j][i] = static_cast<float>(scale * u(random));
    return m;
}

}  // namespace

TEST(Plots, NamedDendrogramAndHeatMapStayReadable) {
    for (const auto& [n, scale] : {std::pair<std::size_t, double>{2, 0.1}, {22, 15}, {510, 50}}) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < n; ++i)
            names.push_back((i % 3 ? "zeolites/" : "") + std::string("structure-") + std::to_string(i) + ".cif" +
                            (i % 7 == 0 ? ":block_with_a_long_name" : ""));
        const SimilarityMatrix matrix = randomMatrix(n, scale);
        const Clustering clustering = clusterMatrix(matrix);

        const Plot tree = namedDendrogram(clustering, names, "t");
        std::vector<PlotText> leaves, ticks;
        std::set<std::string> shown;
        double axisLeft = 1e9, axisRight = -1e9, axisY = 0;
        for (const auto& item : tree.items)
            if (const auto* l = std::get_if<PlotLine>(&item); l && l->y1 == l->y2 && l->x2 - l->x1 >= 500) {
                axisLeft = l->x1;
                axisRight = l->x2;
                axisY = l->y1;
            }
        for (const PlotText& t : texts(tree)) {
            shown.insert(t.text);
            if (t.anchor == PlotText::Anchor::End) leaves.push_back(t);
            else if (t.anchor == PlotText::Anchor::Middle && t.y > axisY && t.y < axisY + 25) ticks.push_back(t);
        }
        for (const std::string& name : names) EXPECT_TRUE(shown.count(name)) << n << " " << name;
        EXPECT_EQ(leaves.size(), n);
        expectNoOverlaps(leaves, "dendrogram leaves");
        ASSERT_GE(ticks.size(), 3u) << n;
        for (const PlotText& t : ticks) {
            EXPECT_GE(t.x, axisLeft - 1e-9) << t.text;
            EXPECT_LE(t.x, axisRight + 1e-9) << t.text;
        }
        expectNoOverlaps(ticks, "ticks");
        EXPECT_GE(tree.height, double(n) * dendrogramRowHeight);

        const Plot heat = heatMap(matrix, dendrogramLeafOrder(clustering, n), names, "t");
        std::vector<PlotText> rows, columns;
        for (const PlotText& t : texts(heat)) {
            if (t.vertical) columns.push_back(t);
            else if (t.anchor == PlotText::Anchor::End) rows.push_back(t);
        }
        EXPECT_EQ(rows.size(), columns.size());
        EXPECT_GE(rows.size(), std::min<std::size_t>(n, 60));
        expectNoOverlaps(rows, "heat-map rows");
        expectNoOverlaps(columns, "heat-map columns");
    }
}

TEST(Plots, NiceTicks) {
    const struct {
        double top;
        std::vector<double> ticks;
    } cases[] = {{0.13, {0, 0.05, 0.1, 0.15}}, {50, {0, 10, 20, 30, 40, 50}}, {8.7, {0, 2, 4, 6, 8, 10}}, {0, {0, 0.2, 0.4, 0.6, 0.8, 1}}};
    for (const auto& c : cases) {
        const std::vector<double> t = niceTicks(c.top, 6);
        ASSERT_EQ(t.size(), c.ticks.size()) << c.top;
        for (std::size_t k = 0; k < t.size(); ++k) EXPECT_NEAR(t[k], c.ticks[k], 1e-12) << c.top;
    }
    EXPECT_EQ(tickLabel(0.15, 0.05), "0.15");
    EXPECT_EQ(tickLabel(40, 10), "40");
}
