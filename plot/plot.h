#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "io/byte_sink.h"
#include "plot/dendrogram_layout.h"

// A picture as plain data, for files: lines, filled boxes and text in pixels,
// y downward. Writers (SVG) and tests read the same items.
struct PlotLine {
    double x1, y1, x2, y2;
    Rgb colour;
    double width;
};

struct PlotBox {
    double x, y, width, height;
    Rgb fill;
};

// Text whose baseline starts (Start), ends (End) or is centred (Middle) at
// (x, y); `vertical` turns it a quarter to read upward.
struct PlotText {
    enum class Anchor { Start, Middle, End };
    double x, y;
    std::string text;
    double size;
    Anchor anchor = Anchor::Start;
    bool vertical = false;
};

// A raster of palette indices (columns × rows, row by row) stretched over a
// box, each index a pixel drawn sharp: for pictures of very many cells.
struct PlotImage {
    double x, y, width, height;
    std::size_t columns, rows;
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> indices;
};

// A line through many points, for curves.
struct PlotPath {
    std::vector<std::pair<double, double>> points;
    Rgb colour;
    double width;
};

struct Plot {
    double width = 0, height = 0;
    std::vector<std::variant<PlotLine, PlotBox, PlotText, PlotImage, PlotPath>> items;
    // What hovering an item shows (an SVG <title>), by the item's index.
    std::map<std::size_t, std::string> tips;
};

// The box a text takes, estimated from its length (an average glyph is 0.6 of
// the font size wide): x, y, width, height with y downward.
struct TextBox {
    double x, y, width, height;
};
TextBox textBox(const PlotText& text);

// "Nice" tick values for [0, top]: steps of 1, 2 or 5 times a power of ten,
// about `count` of them, the last at or above top.
std::vector<double> niceTicks(double top, int count);
std::string tickLabel(double value, double step);

// The colour scale of every picture: viridis, from dark blue-violet (0)
// through teal to yellow (1), perceptually uniform and readable with every
// common colour-vision deficiency. Fractions above 1, below 0 and NaN take
// the far end (1).
Rgb scaleColour(double fraction);

// The picture as an SVG document.
std::string plotSvg(const Plot& plot, const std::string& title);
// The same, piece by piece: a raster's PNG is the largest piece held.
void writePlotSvg(const Plot& plot, const std::string& title, const ByteSink& sink);
