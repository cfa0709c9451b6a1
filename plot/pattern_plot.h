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
Plot patternPlot(const std::vector<NamedPattern>& patterns, const std::string& title);

// The palette, in order: Okabe and Ito's eight colours.
Rgb patternColour(std::size_t index);
