// Dendrogram layout and its SVG: rows, bars, ticks and colours on known
// matrices, the drawing order, degenerate input, and the SVG document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "similarity/clustering.h"
#include "symmetric_matrix.h"
#include "plot/dendrogram_layout.h"
#include "plot/dendrogram_svg.h"
#include "plot/leaf_order.h"

namespace {

// Quiet NaN and infinity feed the colour steps and the degenerate cases, where no pixel position
// may take them up.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Lays out the matrix with the clustering that clusterMatrix computes from that same matrix, so
// bar heights are its merge heights.
DendrogramLayout laidOut(const SimilarityMatrix& m, int w, int h) { return layoutDendrogram(m, clusterMatrix(m), w, h); }

// Merges chosen by hand, each at the matrix entry of its pair.
Clustering atEntries(const SimilarityMatrix& m, const std::vector<MergePair>& merges) {
    Clustering clustering{merges, {}};
    // A pair with an index outside the matrix, such as {0, 3} or {-1, 2} for three rows, gets
    // height 0 instead of a read past the end, so the malformed merge still reaches
    // layoutDendrogram and its own rejection is what gets tested.
    for (const MergePair& p : merges)
        clustering.distances.push_back(p.first >= 0 && p.second >= 0 && std::size_t(p.first) < m.size() &&
                                               std::size_t(p.second) < m.size()
                                           ? m[std::size_t(p.first)][std::size_t(p.second)]
                                           : 0.0f);
    return clustering;
}

// Renders one item as a line of text so a whole layout can be compared in a single EXPECT_EQ;
// whatever is neither rect nor line is read as text, and std::get throws if it is not.
std::string describe(const LayoutItem& item) {
    if (const auto* r = std::get_if<LayoutRect>(&item))
        return "rect " + std::to_string(r->left) + " " + std::to_string(r->top) + " " + std::to_string(r->width) + " " +
               std::to_string(r->height) + " fill " + std::to_string(r->fill.red) + "," +
               std::to_string(r->fill.green) + "," + std::to_string(r->fill.blue) + " pen " +
               std::to_string(r->penWidth);
    if (const auto* l = std::get_if<LayoutLine>(&item))
        return "line " + std::to_string(l->x1) + " " + std::to_string(l->y1) + " " + std::to_string(l->x2) + " " +
               std::to_string(l->y2) + " pen " + std::to_string(l->penWidth);
    const auto& t = std::get<LayoutText>(item);
    return "text " + std::to_string(t.x) + " " + std::to_string(t.y) + " " + t.text;
}

// Keeps the drawing order, which the item-by-item test checks as well as the contents.
std::vector<std::string> describe(const DendrogramLayout& layout) {
    std::vector<std::string> lines;
    for (const LayoutItem& item : layout.items) lines.push_back(describe(item));
    return lines;
}

// Item 0 is the white frame of the whole surface; after it, bars are the rects drawn with pen 2,
// while legend swatches use pen 1.
std::vector<LayoutRect> bars(const DendrogramLayout& layout) {
    std::vector<LayoutRect> found;
    for (std::size_t i = 1; i < layout.items.size(); ++i)
        if (const auto* r = std::get_if<LayoutRect>(&layout.items[i]); r && r->penWidth == 2) found.push_back(*r);
    return found;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search resumes one past each hit, so overlapping occurrences are counted too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(Dendrogram, ThreeStructuresItemByItem) {
    // (0,1) merges at 0.01, then (1,2) at the mean of 0.1 and 0.2: bars are
    // merge heights, so the scale is 0.15, not the matrix's 0.2 for (1,2).
    const SimilarityMatrix m = symmetric(3, {0.01f, 0.1f, 0.2f});
    // Rows share 248 px: 248 / 3 is about 82.7, giving 30, 30 + 82 = 112 and 30 + 165 = 195.
    const DendrogramLayout layout = laidOut(m, 400, 300);
    EXPECT_EQ(layout.leafOrder, (std::vector<int>{0, 1, 2}));
    // Rows share 300 - 30 - 22 (the legend's strip).
    EXPECT_EQ(layout.rowY, (std::vector<float>{30.0f, 112.0f, 195.0f}));
    EXPECT_FLOAT_EQ(layout.scale, 0.15f);
    // The plot runs from x 20 to 390, so 370 px cover the scale.
    EXPECT_FLOAT_EQ(layout.distancePerPixel, 0.15f / 370.0f);
    ASSERT_EQ(layout.nodes.size(), 2u);
    EXPECT_EQ(layout.nodes[0].y1, 30.0f);
    EXPECT_EQ(layout.nodes[0].y2, 112.0f);
    // 370 * 0.01 / 0.15 is about 24.7, which the bar for (0,1) truncates to a width of 24.
    EXPECT_FLOAT_EQ(layout.nodes[0].x, 370.0f * 0.01f / 0.15f);
    EXPECT_EQ(layout.nodes[1].y1, 71.0f);  // the (0,1) cluster sits between its rows
    EXPECT_EQ(layout.nodes[1].y2, 195.0f);
    EXPECT_FLOAT_EQ(layout.nodes[1].x, 370.0f);
    // Labels sit 8 px above their rows at x 5; each tick text is 20 px left of its tick; bars come
    // in reverse merge order, so the wide (1,2) bar, 195 - 71 = 124 high, is drawn before the
    // narrow one; the legend's swatches stand at 282 and its texts at 280 = 300 - 20.
    EXPECT_EQ(describe(layout), (std::vector<std::string>{
                                    "rect 0 0 400 300 fill 255,255,255 pen 1",
                                    "text 5 22 0",
                                    "text 5 104 1",
                                    "text 5 187 2",
                                    "line 20 20 20 248 pen 2",
                                    "line 20 20 390 20 pen 2",
                                    "text 370 3 0.150",
                                    "line 390 15 390 20 pen 2",
                                    "text 123 3 0.05",
                                    "line 143 15 143 20 pen 2",
                                    "text 185 3 0.075",
                                    "line 205 15 205 20 pen 2",
                                    "text 246 3 0.1",
                                    "line 266 15 266 20 pen 2",
                                    "line 390 15 390 20 pen 2",  // 0.15: the scale label stands there
                                    "rect 20 71 370 124 fill 150,50,50 pen 2",
                                    "rect 20 30 24 82 fill 50,150,50 pen 2",
                                    "rect 5 282 12 12 fill 50,150,50 pen 1",
                                    "text 20 280 < 0.02",
                                    "rect 68 282 12 12 fill 50,200,50 pen 1",
                                    "text 83 280 < 0.05",
                                    "rect 131 282 12 12 fill 200,255,50 pen 1",
                                    "text 146 280 < 0.075",
                                    "rect 201 282 12 12 fill 255,200,20 pen 1",
                                    "text 216 280 < 0.1",
                                    "rect 257 282 12 12 fill 255,50,50 pen 1",
                                    "text 272 280 < 0.15",
                                    "rect 320 282 12 12 fill 150,50,50 pen 1",
                                    "text 335 280 \xe2\x89\xa5 0.15",
                                }));
}

// With two structures the single merge is the scale, so its bar always spans the whole plot width
// whatever the surface.
TEST(Dendrogram, TwoStructuresFillThePlot) {
    const struct {
        int w, h;
        float distance;
        Rgb colour;
    } cases[] = {
        {400, 300, 0.1f, {255, 50, 50}},  {250, 500, 0.01f, {50, 150, 50}},
        {1000, 61, 0.3f, {150, 50, 50}}, {120, 120, 0.06f, {200, 255, 50}},
    };
    for (const auto& c : cases) {
        const DendrogramLayout layout = laidOut(symmetric(2, {c.distance}), c.w, c.h);
        const std::string where = std::to_string(c.w) + "x" + std::to_string(c.h);
        // Integer division: at 1000x61, (61 - 52) / 2 = 4, so the second row sits at 34.
        EXPECT_EQ(layout.rowY, (std::vector<float>{30.0f, static_cast<float>((c.h - 52) / 2 + 30)})) << where;
        const std::vector<LayoutRect> drawn = bars(layout);
        ASSERT_EQ(drawn.size(), 1u) << where;
        EXPECT_EQ(drawn[0].left, 20) << where;
        EXPECT_EQ(drawn[0].top, 30) << where;
        EXPECT_EQ(drawn[0].width, c.w - 30) << where;
        EXPECT_EQ(drawn[0].height, (c.h - 52) / 2) << where;
        // Colours follow the steps in DistanceColourSteps: 0.1 is red, 0.01 green, 0.3 dark red
        // and 0.06 yellow-green.
        EXPECT_EQ(drawn[0].fill, c.colour) << where;
    }
}

// Tick positions are computed in single precision, which several of these
// depend on: in double, 0.07 at 800 wide would put the 0.05 tick at 549.
TEST(Dendrogram, FixedTicksFollowTheScale) {
    // Each textX is (w - 30) * tick / g; for 800 and 0.07 the 0.05 tick gives 770 * 0.05 / 0.07 =
    // 550.
    const struct {
        int w;
        float g;
        int textX[4];  // of 0.05, 0.075, 0.1, 0.15; each tick is 20 further right
    } cases[] = {
        {400, 0.1f, {185, 277, 370, 555}},
        {800, 0.07f, {550, 825, 1100, 1650}},
        {1024, 0.15f, {331, 497, 662, 994}},
    };
    const char* labels[] = {"0.05", "0.075", "0.1", "0.15"};
    for (const auto& c : cases) {
        // Two structures make g the scale; the fixed ticks are still listed past the plot's right
        // edge, as 555 at 400 wide shows.
        const std::vector<std::string> lines = describe(laidOut(symmetric(2, {c.g}), c.w, 300));
        for (int t = 0; t < 4; ++t) {
            const std::string text = "text " + std::to_string(c.textX[t]) + " 3 " + labels[t];
            // The scale label stands at x = w - 30, as 994 does for 1024 and 0.15; a tick whose
            // text would land there drops its text, while its tick line stays.
            if (c.textX[t] == c.w - 30) {  // the scale label stands there instead
                EXPECT_EQ(std::find(lines.begin(), lines.end(), text), lines.end());
                continue;
            }
            const auto at = std::find(lines.begin(), lines.end(), text);
            ASSERT_NE(at, lines.end()) << c.w << " " << c.g << ": " << text;
            // Every tick line runs from y 15 down to the axis at 20, starting 20 px right of its
            // text.
            const int xt = c.textX[t] + 20;
            EXPECT_EQ(*(at + 1), "line " + std::to_string(xt) + " 15 " + std::to_string(xt) + " 20 pen 2");
        }
    }
}

// When the fixed ticks would crowd (distances of several units), 1-2-5 ticks
// for the actual range take their place, and no two tick labels overprint.
TEST(Dendrogram, CrowdedTicksGiveWayToNiceOnes) {
    for (float g : {2.0f, 10.8f, 12.5f, 50.0f}) {
        // Scales of 2 to 50 would squeeze the fixed ticks, which all lie below 0.15, into the
        // first few pixels.
        const DendrogramLayout layout = laidOut(symmetric(3, {g / 3, g, g / 2}), 400, 300);
        std::vector<const LayoutText*> ticks;
        for (const LayoutItem& item : layout.items)
            if (const auto* t = std::get_if<LayoutText>(&item); t && t->y == 3) ticks.push_back(t);
        ASSERT_GE(ticks.size(), 3u) << g;
        // 0.075 belongs only to the fixed set, so its absence shows that set was replaced.
        for (const LayoutText* t : ticks) EXPECT_NE(t->text, "0.075") << g;
        // Sorted by x, each label ends (at about 7 px a character) before the next begins.
        std::sort(ticks.begin(), ticks.end(), [](const LayoutText* a, const LayoutText* b) { return a->x < b->x; });
        for (std::size_t k = 1; k < ticks.size(); ++k)
            EXPECT_GE(ticks[k]->x - ticks[k - 1]->x, 7 * static_cast<int>(ticks[k - 1]->text.size())) << g;
    }
}

// Each case gives the leaf order by hand for merge lists that test how the walk links merges,
// restarts and handles rows left unmerged.
TEST(Dendrogram, LeafOrderWalksTheMerges) {
    const struct {
        const char* name;
        std::size_t n;
        std::vector<MergePair> merges;
        std::vector<int> order;
    } cases[] = {
        {"chain", 4, {{0, 1}, {1, 2}, {2, 3}}, {0, 1, 2, 3}},
        {"a later merge links an earlier one", 4, {{0, 1}, {2, 3}, {1, 3}}, {0, 1, 3, 2}},
        {"the search restarts from the second merge", 4, {{2, 3}, {0, 1}, {1, 3}}, {2, 3, 1, 0}},
        {"the surviving index is found as well as the dead one", 5, {{3, 4}, {1, 4}, {0, 2}, {2, 4}}, {3, 4, 1, 2, 0}},
        {"a forest: unjoined rows start new runs", 5, {{3, 4}, {0, 2}}, {3, 4, 0, 2, 1}},
        {"no merges", 3, {}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dendrogramLeafOrder(c.merges, c.n), c.order) << c.name;
        // A uniform matrix makes every merge height equal, so only the merge list decides the
        // order, and layoutDendrogram must reproduce what dendrogramLeafOrder gives.
        const SimilarityMatrix m(c.n, std::vector<float>(c.n, 0.1f));
        EXPECT_EQ(layoutDendrogram(m, atEntries(m, c.merges), 400, 300).leafOrder, c.order) << c.name;
    }
}

// Every picture draws its rows in this order, so each cluster's rows must
// come out next to each other, whatever the merges: random trees up to 40.
TEST(Dendrogram, LeafOrderKeepsEveryClusterTogether) {
    // A fixed seed keeps the 3000 random trees the same from run to run.
    std::mt19937 random(7);
    for (int trial = 0; trial < 3000; ++trial) {
        // n runs from 2 to 40.
        const std::size_t n = 2 + random() % 39;
        std::vector<int> live(n);
        std::iota(live.begin(), live.end(), 0);
        std::vector<std::vector<int>> members(n);
        for (std::size_t i = 0; i < n; ++i) members[i] = {int(i)};
        std::vector<MergePair> merges;
        std::vector<std::vector<int>> clusters;
        while (live.size() > 1) {
            const std::size_t i = random() % live.size();
            // j is drawn from one fewer value and stepped past i, so the two picks always differ.
            std::size_t j = random() % (live.size() - 1);
            if (j >= i) ++j;
            // The larger index survives and collects the smaller one's members, and the smaller
            // one leaves the live list, so the merges form a valid tree.
            const int a = std::min(live[i], live[j]), b = std::max(live[i], live[j]);
            merges.push_back({a, b});
            // joined refers into members, so clusters receives a copy taken after the insert.
            auto& joined = members[std::size_t(b)];
            joined.insert(joined.end(), members[std::size_t(a)].begin(), members[std::size_t(a)].end());
            clusters.push_back(joined);
            live.erase(std::find(live.begin(), live.end(), a));
        }
        const std::vector<int> order = dendrogramLeafOrder(merges, n);
        ASSERT_EQ(order.size(), n);
        std::vector<std::size_t> position(n);
        for (std::size_t p = 0; p < n; ++p) position[std::size_t(order[p])] = p;
        for (const auto& cluster : clusters) {
            std::size_t lowest = n, highest = 0;
            for (int member : cluster) {
                lowest = std::min(lowest, position[std::size_t(member)]);
                highest = std::max(highest, position[std::size_t(member)]);
            }
            // A cluster is contiguous exactly when the span of its members' positions equals its
            // size.
            ASSERT_EQ(highest - lowest + 1, cluster.size()) << "trial " << trial;
        }
    }
}

TEST(Dendrogram, RejectsMergesThatAreNoTree) {
    const SimilarityMatrix m(3, std::vector<float>(3, 0.1f));
    // In turn: an index past the three rows, a negative index, a self-merge, a pair merged twice,
    // and a third merge of rows already joined.
    const std::vector<MergePair> cases[] = {{{0, 3}}, {{-1, 2}}, {{1, 1}}, {{0, 1}, {0, 1}}, {{0, 1}, {1, 2}, {0, 2}}};
    for (const auto& merges : cases)
        EXPECT_THROW(layoutDendrogram(m, atEntries(m, merges), 400, 300), std::invalid_argument);
    // A ragged matrix, with rows of two and one entries, is refused even without any merges.
    EXPECT_THROW(layoutDendrogram({{0.0f, 0.1f}, {0.1f}}, Clustering{}, 400, 300), std::invalid_argument);
    // A merge whose distance list is empty has no height and is refused.
    EXPECT_THROW(layoutDendrogram(m, Clustering{{{0, 1}}, {}}, 400, 300), std::invalid_argument) << "no height";
}

// Steps begin at 0.02, 0.05, 0.075, 0.1 and 0.15, each threshold belonging to the upper step;
// negatives take the first colour, and infinity and NaN the last.
TEST(Dendrogram, DistanceColourSteps) {
    const struct {
        float d;
        Rgb colour;
    } cases[] = {
        {-1.0f, {50, 150, 50}},     {0.0f, {50, 150, 50}},    {0.0199f, {50, 150, 50}}, {0.02f, {50, 200, 50}},
        {0.0499f, {50, 200, 50}},   {0.05f, {200, 255, 50}},  {0.0749f, {200, 255, 50}}, {0.075f, {255, 200, 20}},
        {0.0999f, {255, 200, 20}},  {0.1f, {255, 50, 50}},    {0.1499f, {255, 50, 50}}, {0.15f, {150, 50, 50}},
        {7.0f, {150, 50, 50}},      {kInf, {150, 50, 50}},    {kNaN, {150, 50, 50}},
    };
    for (const auto& c : cases) EXPECT_EQ(distanceColour(c.d), c.colour) << c.d;
}

// Nothing may divide by zero or carry NaN or infinity into a pixel position.
TEST(Dendrogram, DegenerateInputStaysFinite) {
    const struct {
        const char* name;
        SimilarityMatrix matrix;
        std::optional<std::vector<MergePair>> merges;  // clusterMatrix's when absent
        int w, h;
        int expectWidth, expectHeight;
        float scale;        // 0: no merges, no scale
        std::size_t texts;  // labels, plus the scale label and the fixed ticks clear of it when there are merges
    } cases[] = {
        {"no structures", {}, {}, 400, 300, 400, 300, 0.0f, 0},
        {"one structure", {{0.0f}}, {}, 400, 300, 400, 300, 0.0f, 1},
        {"structures but no merges", symmetric(3, {0.1f, 0.2f, 0.3f}), std::vector<MergePair>{}, 400, 300, 400, 300,
         0.0f, 3},
        {"identical structures: scale falls back to the last colour step", symmetric(3, {0.0f, 0.0f, 0.0f}), {}, 400,
         300, 400, 300, 0.15f, 8},
        {"last merge NaN: the largest finite merged entry", symmetric(3, {0.05f, kNaN, kNaN}), {}, 400, 300, 400, 300,
         0.05f, 7},
        {"last merge infinite", symmetric(3, {0.05f, kInf, kInf}), {}, 400, 300, 400, 300, 0.05f, 7},
        {"everything NaN", symmetric(3, {kNaN, kNaN, kNaN}), {}, 400, 300, 400, 300, 0.15f, 7},
        {"scale too small to divide by", symmetric(2, {1.0e-38f}), {}, 400, 300, 400, 300, 0.15f, 7},
        {"an entry far beyond the scale", symmetric(3, {1.0e30f, 0.5f, 1.0e-3f}),
         std::vector<MergePair>{{0, 1}, {1, 2}}, 400, 300, 400, 300, 1.0e-3f, 8},
        {"negative entries: the working 0.15 is the scale, and its tick gives way to the scale label",
         symmetric(3, {-0.5f, 0.2f, 0.1f}), {}, 400, 300, 400, 300, 0.15f, 7},
        {"empty surface: every tick text would overprint the scale label", symmetric(3, {0.01f, 0.1f, 0.2f}), {}, 0, 0,
         60, 60, 0.15f, 4},
        {"negative surface", symmetric(2, {0.1f}), {}, -5, 10, 60, 60, 0.1f, 3},
    };
    for (const auto& c : cases) {
        // Cases with no merge list take clusterMatrix's merges; the others take the hand-given
        // pairs at their matrix entries.
        const Clustering clustering = c.merges ? atEntries(c.matrix, *c.merges) : clusterMatrix(c.matrix);
        const std::vector<MergePair>& merges = clustering.merges;
        const DendrogramLayout layout = layoutDendrogram(c.matrix, clustering, c.w, c.h);
        // A zero or negative surface comes out as 60 by 60.
        EXPECT_EQ(layout.width, c.expectWidth) << c.name;
        EXPECT_EQ(layout.height, c.expectHeight) << c.name;
        EXPECT_FLOAT_EQ(layout.scale, c.scale) << c.name;
        EXPECT_EQ(layout.leafOrder.size(), c.matrix.size()) << c.name;
        if (!merges.empty()) {
            // Without merges there is no scale, so distancePerPixel is only checked when merges
            // exist.
            EXPECT_TRUE(std::isfinite(layout.distancePerPixel) && layout.distancePerPixel > 0.0f) << c.name;
        }
        ASSERT_FALSE(layout.items.empty()) << c.name;
        EXPECT_EQ(describe(layout.items[0]), "rect 0 0 " + std::to_string(c.expectWidth) + " " +
                                                 std::to_string(c.expectHeight) + " fill 255,255,255 pen 1")
            << c.name;
        std::size_t texts = 0, legendTexts = 0;
        for (const LayoutItem& item : layout.items) {
            const std::string d = describe(item);
            if (const auto* t = std::get_if<LayoutText>(&item)) {
                // Legend texts are those on the line height - 20 right of the label column at x 5;
                // every other text, whether row label, scale label or tick, counts in texts.
                ++(t->y == layout.height - 20 && t->x > 5 ? legendTexts : texts);
                // The row ids and numeric labels contain neither letter, so either one can only
                // come from a formatted nan or inf.
                EXPECT_EQ(t->text.find_first_of("ni"), std::string::npos) << c.name << ": " << d;  // nan, inf
            }
            if (const auto* r = std::get_if<LayoutRect>(&item)) {
                EXPECT_GE(r->width, 0) << c.name << ": " << d;
                EXPECT_GE(r->height, 0) << c.name << ": " << d;
                // The bound catches a bar scaled from an entry like 1e30 far beyond the scale.
                EXPECT_LE(r->width, 1000000) << c.name << ": " << d;
            }
        }
        EXPECT_EQ(texts, c.texts) << c.name;
        // Six legend entries, one per colour step, appear only when there is something to scale.
        EXPECT_EQ(legendTexts, merges.empty() ? 0u : 6u) << c.name;
        EXPECT_EQ(bars(layout).size(), merges.size()) << c.name;
    }
}

// A NaN merge height must still yield a bar, but one of width 0 in the last colour step.
TEST(Dendrogram, NaNMergeDrawsAZeroWidthFarBar) {
    const DendrogramLayout layout = laidOut(symmetric(3, {0.05f, kNaN, kNaN}), 400, 300);
    const std::vector<LayoutRect> drawn = bars(layout);
    ASSERT_EQ(drawn.size(), 2u);
    // Bars come in reverse merge order, so the last merge comes first.
    EXPECT_EQ(drawn[0].width, 0);  // the last merge, whose entry is NaN
    EXPECT_EQ(drawn[0].fill, (Rgb{150, 50, 50}));
    EXPECT_EQ(drawn[1].width, 370);  // the finite merge became the scale
}

TEST(Dendrogram, SvgDocument) {
    const DendrogramLayout layout = laidOut(symmetric(3, {0.01f, 0.1f, 0.2f}), 400, 300);
    // The title mixes markup characters, a control byte, valid UTF-8 and a lone 0xff byte.
    const std::string svg = dendrogramSvg(layout, "Form <I> & \"II\" 'b'\x01 caf\xc3\xa9 \xff");
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
    EXPECT_NE(svg.find("width=\"400\" height=\"300\" viewBox=\"0 0 400 300\""), std::string::npos);
    // The control character and the stray byte become U+FFFD; the valid UTF-8 stays.
    EXPECT_NE(svg.find("<title>Form &lt;I&gt; &amp; &quot;II&quot; &apos;b&apos;\xEF\xBF\xBD caf\xc3\xa9 "
                       "\xEF\xBF\xBD</title>"),
              std::string::npos);
    // With two bars: 1 frame, 2 bars and 6 swatches.
    EXPECT_EQ(count(svg, "<rect "), 9u);  // the frame, one per bar and six legend swatches
    // Two axes plus five tick lines, one of them under the scale label.
    EXPECT_EQ(count(svg, "<line "), 7u);
    // Three row labels, the scale label, three fixed ticks and six legend texts.
    EXPECT_EQ(count(svg, "<text "), 13u);
    EXPECT_NE(svg.find("<rect x=\"20\" y=\"30\" width=\"24\" height=\"82\" fill=\"rgb(50,150,50)\" stroke=\"black\" "
                       "stroke-width=\"2\"/>"),
              std::string::npos);
    EXPECT_NE(svg.find("<text x=\"123\" y=\"3\" dominant-baseline=\"hanging\">0.05</text>"), std::string::npos);

    // Tags nest and close; no stray markup characters outside them.
    std::vector<std::string> open;
    // A small tag checker: text between tags may hold no '>' and each '&' needs a later ';', and
    // opening and closing names must pair as on a stack.
    for (std::size_t at = 0; at < svg.size();) {
        const std::size_t lt = svg.find('<', at);
        const std::string between = svg.substr(at, lt == std::string::npos ? std::string::npos : lt - at);
        EXPECT_EQ(between.find('>'), std::string::npos) << between;
        for (std::size_t amp = between.find('&'); amp != std::string::npos; amp = between.find('&', amp + 1))
            EXPECT_NE(between.find(';', amp), std::string::npos) << between;
        if (lt == std::string::npos) break;
        const std::size_t gt = svg.find('>', lt);
        ASSERT_NE(gt, std::string::npos);
        const std::string tag = svg.substr(lt + 1, gt - lt - 1);
        at = gt + 1;
        // Both cases assume the tag is not empty; a bare "<>" would make tag[0] read past it.
        if (tag[0] == '?' || tag.back() == '/') continue;  // declaration, empty element
        const bool closing = tag[0] == '/';
        const std::size_t from = closing ? 1 : 0;
        // The name ends at the first space or '/' after its first character, or at the tag's end
        // when neither occurs.
        const std::string name = tag.substr(from, tag.find_first_of(" /", from + 1) - from);
        if (closing) {
            ASSERT_FALSE(open.empty()) << tag;
            EXPECT_EQ(open.back(), name);
            open.pop_back();
        } else {
            open.push_back(name);
        }
    }
    EXPECT_TRUE(open.empty());
    EXPECT_EQ(count(svg, "<svg "), 1u);
    EXPECT_EQ(count(svg, "<title>"), 1u);
}

// Names get a column of their own: the bars and the axis start right of the
// longest name, and a name too long for half the surface is cut.
TEST(Dendrogram, NamesSitLeftOfThePlot) {
    const SimilarityMatrix matrix = symmetric(3, {0.05f, 0.12f, 0.08f});
    const std::vector<std::string> names = {"quartz.cif", std::string(200, 'x') + ".cif", "rutile.cif:block"};
    // Passing names replaces the numeric ids as row labels.
    const DendrogramLayout layout = layoutDendrogram(matrix, clusterMatrix(matrix), 600, 300, &names);
    EXPECT_GT(layout.plotLeft, 20);
    // Half of the 600 px surface is the most the name column may take.
    EXPECT_LE(layout.plotLeft, 300);
    for (const LayoutItem& item : layout.items) {
        if (const auto* t = std::get_if<LayoutText>(&item); t && t->x == 5) {
            // At the estimated 7 px a character, each shown name must end within 10 px of the
            // plot's left edge.
            EXPECT_LE(5 + 7 * static_cast<int>(t->text.size()), layout.plotLeft + 10) << t->text;
            // The 204-character name cannot fit in 300 px, so only a cut form ending in "..." is
            // accepted.
            EXPECT_TRUE(t->text == "quartz.cif" || t->text == "rutile.cif:block" || t->text.substr(t->text.size() - 3) == "...")
                << t->text;
        }
        if (const auto* r = std::get_if<LayoutRect>(&item); r && r->penWidth == 2) {
            EXPECT_EQ(r->left, layout.plotLeft);
        }
    }
    // Ids: two digits fit before the axis at 20; three move it right, so no bar covers an id.
    for (const std::size_t n : {std::size_t(100), std::size_t(101), std::size_t(1500)}) {
        const DendrogramLayout ids = laidOut(SimilarityMatrix(n, std::vector<float>(n, 0.1f)), 600, 30 + 14 * int(n));
        EXPECT_EQ(ids.plotLeft, n <= 100 ? 20 : n <= 1000 ? 30 : 39) << n;
        for (const LayoutItem& item : ids.items)
            if (const auto* t = std::get_if<LayoutText>(&item); t && t->x == 5 && t->text.size() > 2) {
                // At 8 px a character, a three-digit id needs 5 + 24 = 29 px and a four-digit one
                // 37, both within their plotLeft.
                EXPECT_LE(5 + 8 * static_cast<int>(t->text.size()), ids.plotLeft) << n << ": " << t->text;
            }
    }
    // Without names, three rows label with single digits, which fit before the axis at 20.
    EXPECT_EQ(laidOut(matrix, 600, 300).plotLeft, 20) << "ids keep the axis at 20";
}
