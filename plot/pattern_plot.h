#pragma once

#include <string>
#include <vector>

#include "plot/plot.h"
#include "powder/powder_pattern.h"

// Powder patterns overlaid on one 2θ axis, each in its own colour (a palette
// colour-blind readers can tell apart) with a legend, and under them a row of
// ticks per pattern at its reflections' 2θ.
struct NamedPattern {
    std::string name;
    const PowderPattern* pattern;
};
// The 2θ axis runs from `low` to `high` when both are given (low < high),
// else over the patterns' whole range.
Plot patternPlot(const std::vector<NamedPattern>& patterns, const std::string& title, double low = 0, double high = 0);

// Where the 2θ axis lies in the picture: its pixel span for [low, high].
constexpr double patternPlotLeft = 60, patternPlotWidth = 800;

// The palette, in order: Okabe and Ito's eight colours.
Rgb patternColour(std::size_t index);
