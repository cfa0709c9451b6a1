#pragma once

#include <string>

#include "powder/measured_pattern.h"

// A measured powder pattern from a file: columns of text (.xy, .xye, .dat:
// 2θ, intensity and an optional standard uncertainty a line; lines starting
// with # are comments), or the first X-ray pattern of a FOX .xml file with its
// radiation, 2θ zero and background points. Either may be gzip-compressed.
// A file that cannot be used has `problem` set, with the line number where
// there is one (a value that is no number, 2θ that does not increase).
MeasuredPattern readMeasuredPattern(const std::string& path);
