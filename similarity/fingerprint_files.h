#pragma once

#include <string>
#include <vector>

class OutputBatch;

// Fingerprints as text files for plotting outside the program, each written
// whole or not at all; each returns "" when written, else the reason line.
// With a batch, the file is staged in it and lands when the batch is committed.
// r = sample index × step.

// "%0.4f %0.3f" per sample: r and the profile value.
std::string writeProfileFile(const std::string& name, const std::vector<float>& profile, float step,
                  OutputBatch* batch = nullptr);
// "%0.4f" slope, then "%0.4f %0.3f %0.3f" per sample: r, corrected curve, G(r).
std::string writePdfFile(const std::string& name, float slope, const std::vector<float>& corrected,
                  const std::vector<float>& g, float step,
                  OutputBatch* batch = nullptr);
// One line per perimeter row: every value "%0.3f " (with its space).
std::string writeAngleFieldFile(const std::string& name, const std::vector<std::vector<float>>& field,
                  OutputBatch* batch = nullptr);
// "%5.3f - %5.3f  %15.2f" per bin: its edges and value.
std::string writeHistogramFile(const std::string& name, const std::vector<float>& bins, float binWidth,
                  OutputBatch* batch = nullptr);
// "0 - %5.3f  %15.2f" per bin: its lower edge and value.
std::string writeCumulativeHistogramFile(const std::string& name, const std::vector<float>& bins, float binWidth,
                  OutputBatch* batch = nullptr);

// A powder pattern: "%0.4f %0.4f" per point, 2θ and intensity (largest 100).
struct PowderPattern;
std::string writePatternFile(const std::string& name, const PowderPattern& pattern, OutputBatch* batch = nullptr);

// The file name of structure `id` for a name format such as "FP%d.txt".
std::string fingerPrintFileName(const char* format, int id);
