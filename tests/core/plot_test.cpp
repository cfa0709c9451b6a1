// The pictures written to files: a named dendrogram and a heat map at 2, 22
// and 510 structures, checked as geometry: every name appears, labels do not
// overlap, ticks stay on their axis.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <zlib.h>

#include <cmath>
#include <cstring>

#include "plot/dendrogram_layout.h"
#include "plot/heat_map.h"
#include "plot/png_image.h"
#include "plot/named_dendrogram.h"
#include "similarity/clustering.h"

namespace {

// Keeps only the text items of a plot, in drawing order, copied out so tests can sort and filter
// them.
std::vector<PlotText> texts(const Plot& plot) {
    std::vector<PlotText> out;
    for (const auto& item : plot.items)
        if (const auto* t = std::get_if<PlotText>(&item)) out.push_back(*t);
    return out;
}

// Strict comparisons, so two boxes that only share an edge do not count as overlapping.
bool overlap(const TextBox& a, const TextBox& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Boxes of the texts in one column (the same x and anchor) must not overlap.
void expectNoOverlaps(const std::vector<PlotText>& labels, const std::string& what) {
    // Only neighbours after the sort are compared. That is enough for labels laid out along one
    // line, but boxes farther apart in the sorted order are never checked against each other.
    std::vector<TextBox> boxes;
    for (const PlotText& t : labels) boxes.push_back(textBox(t));
    // Sorting on y + x orders a column of horizontal labels by y, since their x is shared.
    // Vertical labels side by side differ mainly in x, so they come out ordered by x.
    std::sort(boxes.begin(), boxes.end(), [](const TextBox& a, const TextBox& b) { return a.y + a.x < b.y + b.x; });
    for (std::size_t i = 1; i < boxes.size(); ++i) EXPECT_FALSE(overlap(boxes[i - 1], boxes[i])) << what << " " << i;
}

// Seeding with n makes each size give the same matrix on every run. The result is symmetric with a
// zero diagonal, and every off-diagonal value lies in [0, scale).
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
    // Three sizes with spreads of distance: 2 structures under 0.1, 22 under 15 and 510 under 50.
    for (const auto& [n, scale] : {std::pair<std::size_t, double>{2, 0.1}, {22, 15}, {510, 50}}) {
        std::vector<std::string> names;
        // The names differ in width: i = 7 gives
        // "zeolites/structure-7.cif:block_with_a_long_name", while i = 3 gives just
        // "structure-3.cif". This tests layouts against long labels.
        for (std::size_t i = 0; i < n; ++i)
            names.push_back((i % 3 ? "zeolites/" : "") + std::string("structure-") + std::to_string(i) + ".cif" +
                            (i % 7 == 0 ? ":block_with_a_long_name" : ""));
        const SimilarityMatrix matrix = randomMatrix(n, scale);
        const Clustering clustering = clusterMatrix(matrix);

        const Plot tree = namedDendrogram(clustering, names, "t");
        std::vector<PlotText> leaves, ticks;
        std::set<std::string> shown;
        // The axis starts with impossible bounds. If no axis line is found, every tick check below
        // fails instead of passing against zeros.
        double axisLeft = 1e9, axisRight = -1e9, axisY = 0;
        for (const auto& item : tree.items)
            if (const auto* l = std::get_if<PlotLine>(&item); l && l->y1 == l->y2 && l->x2 - l->x1 >= 500) {
                axisLeft = l->x1;
                axisRight = l->x2;
                axisY = l->y1;
            }
        for (const PlotText& t : texts(tree)) {
            shown.insert(t.text);
            // Leaf names are the end-anchored texts. Ticks are middle-anchored texts whose y lies
            // just past the axis, by less than 25 units.
            if (t.anchor == PlotText::Anchor::End) leaves.push_back(t);
            else if (t.anchor == PlotText::Anchor::Middle && t.y > axisY && t.y < axisY + 25) ticks.push_back(t);
        }
        for (const std::string& name : names) EXPECT_TRUE(shown.count(name)) << n << " " << name;
        // Exactly n end-anchored texts, so no title or other label may use that anchor.
        EXPECT_EQ(leaves.size(), n);
        expectNoOverlaps(leaves, "dendrogram leaves");
        ASSERT_GE(ticks.size(), 3u) << n;
        for (const PlotText& t : ticks) {
            EXPECT_GE(t.x, axisLeft - 1e-9) << t.text;
            EXPECT_LE(t.x, axisRight + 1e-9) << t.text;
        }
        expectNoOverlaps(ticks, "ticks");
        // The tree grows with n, at least one dendrogramRowHeight per leaf, instead of squeezing
        // rows together.
        EXPECT_GE(tree.height, double(n) * dendrogramRowHeight);

        const Plot heat = heatMap(matrix, dendrogramLeafOrder(clustering.merges, n), names, "t");
        std::vector<PlotText> rows, columns;
        for (const PlotText& t : texts(heat)) {
            if (t.vertical) columns.push_back(t);
            else if (t.anchor == PlotText::Anchor::End) rows.push_back(t);
        }
        EXPECT_EQ(rows.size(), columns.size());
        // Not every name need be labelled. At n = 510 only 60 rows must carry labels, and the row
        // and column counts must match.
        EXPECT_GE(rows.size(), std::min<std::size_t>(n, 60));
        expectNoOverlaps(rows, "heat-map rows");
        expectNoOverlaps(columns, "heat-map columns");
    }
}

namespace {

std::string unbase64(const std::string& text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        // Padding ends the data. Each character adds 6 bits, and a byte is emitted as soon as 8
        // are pending.
        if (c == '=') break;
        bits = bits << 6 | static_cast<std::uint32_t>(digits.find(c));
        // Trace of four characters: the first leaves 6 bits pending and emits nothing. The second
        // makes 12 and emits one byte, leaving 4. The third makes 10 and emits one, leaving 2. The
        // fourth makes 8 and emits the last, so four characters give three bytes. Bits above the
        // pending count are shifted out of the 32-bit word and never read.
        if ((count += 6) >= 8) out += static_cast<char>((bits >> (count -= 8)) & 0xff);
    }
    return out;
}

// Going through uint8_t keeps bytes of 0x80 and above from sign-extending into the higher bytes.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
}

}  // namespace

// Beyond 200 structures the cells are one raster inside the SVG: the PNG read
// back from the SVG gives every cell its colour index, NaN grey, 0 the first.
TEST(Plots, LargeHeatMapIsOneEmbeddedRaster) {
    // 200 and 201 lie on either side of the bound named in the comment above, and 1500 is well
    // past it.
    for (const std::size_t n : {std::size_t(200), std::size_t(201), std::size_t(1500)}) {
        SCOPED_TRACE(n);
        SimilarityMatrix matrix = randomMatrix(n, 3);
        // One NaN pair must come out as the grey palette entry.
        matrix[1][2] = matrix[2][1] = std::nanf("");
        std::vector<std::string> names;
        for (std::size_t i = 0; i < n; ++i) names.push_back("s" + std::to_string(i));
        std::vector<int> order(n);
        // The order is reversed, so image row r holds structure n - 1 - r. The at lambda below
        // undoes this: cell (i, j) sits at index (n - 1 - i) * n + (n - 1 - j).
        for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<int>(n - 1 - i);
        const Plot heat = heatMap(matrix, order, names, "t");
        std::size_t boxes = 0;
        const PlotImage* image = nullptr;
        for (const auto& item : heat.items) {
            boxes += std::holds_alternative<PlotBox>(item);
            if (const auto* i = std::get_if<PlotImage>(&item)) image = i;
        }
        if (n <= largestVectorHeatMap) {
            EXPECT_EQ(image, nullptr);
            // Under the bound, every cell is its own box, so there are at least n * n boxes.
            EXPECT_GE(boxes, n * n);
            continue;
        }
        ASSERT_NE(image, nullptr);
        EXPECT_LT(boxes, 100u);  // the colour bar only
        ASSERT_EQ(image->indices.size(), n * n);
        const auto at = [&](std::size_t i, std::size_t j) { return image->indices[(n - 1 - i) * n + (n - 1 - j)]; };
        EXPECT_EQ(image->palette[at(1, 2)], (Rgb{170, 170, 170}));
        // The diagonal of randomMatrix is 0, which must map to palette index 0 with the scale's
        // first colour.
        EXPECT_EQ(at(5, 5), 0);
        EXPECT_EQ(image->palette[at(5, 5)], scaleColour(0));

        const std::string svg = plotSvg(heat, "t");
        const std::string marker = "data:image/png;base64,";
        const std::size_t begin = svg.find(marker);
        ASSERT_NE(begin, std::string::npos);
        // The base64 payload runs from the marker to the next double quote, which closes the
        // attribute holding it.
        const std::string png = unbase64(svg.substr(begin + marker.size(), svg.find('"', begin) - begin - marker.size()));
        ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        // In the IHDR data, width is at byte 16 and height at byte 20: the 8-byte signature plus
        // the chunk's 4-byte length and 4-byte type.
        EXPECT_EQ(bigEndian(png, 16), n);
        EXPECT_EQ(bigEndian(png, 20), n);
        // Chunks: IHDR (25 bytes with length and CRC), PLTE, then the one IDAT.
        std::size_t chunk = 8 + 25;
        // Skips the PLTE chunk: 12 bytes of length, type and CRC plus its data length. So the
        // layout must be signature, IHDR, PLTE and then IDAT, with nothing in between.
        chunk += 12 + bigEndian(png, chunk);
        ASSERT_EQ(png.substr(chunk + 4, 4), "IDAT");
        // Each row is one filter byte followed by n one-byte palette indices, which means 8-bit
        // indexed colour.
        std::string raw(n * (n + 1), '\0');
        uLongf rawSize = raw.size();
        // The IDAT data starts 8 bytes into the chunk, and its length is the chunk's own length
        // field. Because it must inflate in one call, all pixel data has to sit in this single
        // chunk.
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                             reinterpret_cast<const Bytef*>(png.data() + chunk + 8), bigEndian(png, chunk)),
                  Z_OK);
        ASSERT_EQ(rawSize, raw.size());
        for (std::size_t r = 0; r < n; ++r) {
            // Filter type 0 leaves the bytes unchanged, so each row must equal the image's indices
            // exactly.
            ASSERT_EQ(raw[r * (n + 1)], 0) << "filter of row " << r;
            ASSERT_EQ(0, std::memcmp(raw.data() + r * (n + 1) + 1, image->indices.data() + r * n, n)) << "row " << r;
        }
        // Under 2 bytes per cell in the whole SVG, base64's 4/3 growth included.
        EXPECT_LT(svg.size(), n * n * 2) << "a few bytes per cell at most";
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
    // The step decides the digits shown: a step of 0.05 gives "0.15", and a step of 10 gives "40"
    // with no decimals.
    EXPECT_EQ(tickLabel(0.15, 0.05), "0.15");
    EXPECT_EQ(tickLabel(40, 10), "40");
}

// Every picture of one clustering draws the same rows and merge heights: the
// window's layout, the named diagram (whose merge lines carry their heights)
// and the heat map's order.
TEST(Plots, EveryPictureOfAClusteringAgrees) {
    const std::size_t n = 30;
    const SimilarityMatrix matrix = randomMatrix(n, 9);
    const Clustering clustering = clusterMatrix(matrix);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) names.push_back("s" + std::to_string(i));
    const DendrogramLayout window = layoutDendrogram(matrix, clustering, 600, 500);

    const Plot tree = namedDendrogram(clustering, names, "t");
    std::vector<PlotText> leaves;
    for (const PlotText& t : texts(tree))
        if (t.anchor == PlotText::Anchor::End) leaves.push_back(t);
    // Sorting by y turns the leaves into rows. Row r must then name the structure that the
    // window's leafOrder places there.
    std::sort(leaves.begin(), leaves.end(), [](const PlotText& a, const PlotText& b) { return a.y < b.y; });
    ASSERT_EQ(leaves.size(), n);
    for (std::size_t row = 0; row < n; ++row)
        EXPECT_EQ(leaves[row].text, names[static_cast<std::size_t>(window.leafOrder[row])]) << row;

    // One tip per merge, n - 1 for n leaves. The tip text starts "merge k at ", followed by the
    // height.
    ASSERT_EQ(tree.tips.size(), n - 1);
    for (std::size_t k = 0; k < n - 1; ++k) {
        const std::string prefix = "merge " + std::to_string(k) + " at ";
        const auto tip = std::find_if(tree.tips.begin(), tree.tips.end(),
                                      [&](const auto& t) { return t.second.rfind(prefix, 0) == 0; });
        ASSERT_NE(tip, tree.tips.end()) << k;
        const double height = std::stod(tip->second.substr(prefix.size()));
        // A node's x in pixels, times distancePerPixel, must give back the merge distance. The
        // tolerance scales with the height.
        EXPECT_NEAR(height, window.nodes[k].x * window.distancePerPixel, 1e-5 * (1 + height)) << k;
        EXPECT_NEAR(height, clustering.distances[k], 1e-5 * (1 + height)) << k;
    }

    // The heat map's cells are found again by position, in that order.
    const std::vector<int> order = dendrogramLeafOrder(clustering.merges, n);
    EXPECT_EQ(order, window.leafOrder);
    const HeatMapGrid grid = heatMapGrid(order, names);
    // Samples every 7th row and every 5th column at cell centres, left + cell * (c + 0.5). Each
    // hit must report the structures placed there, the row taken from y and the column from x.
    for (std::size_t r = 0; r < n; r += 7)
        for (std::size_t c = 0; c < n; c += 5) {
            int row = -1, column = -1;
            ASSERT_TRUE(heatMapCellAt(grid, order, grid.left + grid.cell * (double(c) + 0.5),
                                      grid.top + grid.cell * (double(r) + 0.5), row, column));
            EXPECT_EQ(row, order[r]);
            EXPECT_EQ(column, order[c]);
        }
    int row = 0, column = 0;
    EXPECT_FALSE(heatMapCellAt(grid, order, grid.left - 1, grid.top + 1, row, column));
    // top + cell * n is the grid's lower edge, so half a unit beyond it is outside.
    EXPECT_FALSE(heatMapCellAt(grid, order, grid.left + 1, grid.top + grid.cell * double(n) + 0.5, row, column));
}

// One structure far from the rest must not wash every other cell into one
// colour: clipped, the ordinary cells spread over the scale; over the full
// range they huddle at its start. The bar says which it is.
TEST(Plots, HeatMapColoursSurviveAnOutlier) {
    const std::size_t n = 22;
    SimilarityMatrix matrix = randomMatrix(n, 1);
    for (std::size_t j = 0; j < n; ++j)
        if (j != 7) matrix[7][j] = matrix[j][7] = 15;
    std::vector<std::string> names;
    std::vector<int> order;
    for (std::size_t i = 0; i < n; ++i) {
        names.push_back("s" + std::to_string(i));
        order.push_back(static_cast<int>(i));
    }
    const auto spread = [&](const Plot& heat) {
        std::set<int> greens;  // viridis' green channel climbs steadily along the scale
        for (const auto& item : heat.items)
            if (const auto* b = std::get_if<PlotBox>(&item); b && b->width == b->height && b->width > 14) {
                // Dividing green by 16 sorts the colours into 16 bands. The spread is how many
                // bands the cells reach.
                greens.insert(b->fill.green / 16);
            }
        return greens.size();
    };
    const auto says = [](const Plot& heat, const std::string& what) {
        for (const PlotText& t : texts(heat))
            if (t.text.find(what) != std::string::npos) return true;
        return false;
    };
    const Plot clipped = heatMap(matrix, order, names, "t");
    // An option of 0 turns clipping off. The bar must then say the colours span the full range.
    const Plot full = heatMap(matrix, order, names, "t", HeatMapOptions{0});
    EXPECT_GE(spread(clipped), 12u);
    EXPECT_LE(spread(full), 5u);
    EXPECT_TRUE(says(clipped, "colours clipped at the 98th percentile of the pairs without 1 outlying structure"));
    EXPECT_TRUE(says(full, "colours span the full range"));
    // The option is the clipping percentile, and the bar's text gives it with its ordinal suffix.
    EXPECT_TRUE(says(heatMap(matrix, order, names, "t", HeatMapOptions{91}), "91st percentile"));
}

// Five thousand structures stay a few megabytes: the cells are one raster.
TEST(Plots, FiveThousandStructureHeatMapStaysSmall) {
    // 25 million cells. The matrix alone is about 100 MB of floats, yet the SVG must stay under 10
    // MiB.
    const std::size_t n = 5000;
    const SimilarityMatrix matrix = randomMatrix(n, 2);
    std::vector<std::string> names;
    std::vector<int> order;
    for (std::size_t i = 0; i < n; ++i) {
        names.push_back("candidate-" + std::to_string(i) + ".cif");
        order.push_back(static_cast<int>(i));
    }
    const std::string svg = plotSvg(heatMap(matrix, order, names, "t"), "t");
    EXPECT_LT(svg.size(), 10u << 20);
}

TEST(Plots, ViridisEnds) {
    EXPECT_EQ(scaleColour(0), (Rgb{68, 1, 84}));
    EXPECT_EQ(scaleColour(1), (Rgb{253, 231, 37}));
    EXPECT_EQ(scaleColour(0.5), (Rgb{33, 145, 140}));
    // Values past either end, and NaN, all take the scale's top colour, even -1.
    for (const double far : {2.0, -1.0, double(std::nanf(""))}) EXPECT_EQ(scaleColour(far), scaleColour(1)) << far;
}
