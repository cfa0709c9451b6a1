#pragma once

#include <string>
#include <utility>
#include <vector>

#include "powder/powder_settings.h"

// A measured powder pattern: 2θ increasing, intensities, and (when the file
// gives them) standard uncertainties. A FOX file also says its radiation, its
// 2θ zero and its background points; 0 and empty where a file says nothing.
struct MeasuredPattern {
    std::string name;
    std::vector<double> twoTheta, intensity, sigma;
    double wavelength = 0;        // K-alpha1 when the file gives a tube, else its one wavelength
    double alpha2Ratio = 0, alpha2Wavelength = 0;
    double zeroShift = 0;         // the file's 2θ zero, added to computed positions
    std::vector<std::pair<double, double>> background;  // (2θ, intensity) points, interpolated linearly
    std::string problem;          // why nothing was read, with the line where that applies
};

// The background under a pattern by SNIP (statistics-sensitive non-linear
// iterative peak clipping; Ryan et al., Nucl. Instrum. Meth. B 34 (1988) 396)
// on the log-log-square-root scale, clipping windows growing to `window`
// points: peaks narrower than the window are cut away, the slow background stays.
std::vector<double> snipBackground(const std::vector<double>& intensity, std::size_t window);

// The measurement on the settings' 2θ grid, background subtracted (the
// file's points when it has them, else SNIP over 1° of counts averaged over
// two peak widths, unless `keepBackground`). Empty with `problem` set when the measurement does
// not cover the grid.
std::vector<double> measuredOnGrid(const MeasuredPattern& measured, const PowderSettings& settings, bool keepBackground,
                                   std::string& problem);
