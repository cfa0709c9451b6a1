/*
 * Writes fingerprints, histograms and powder patterns as plain text. Each writer formats every
 * line into a TextBuffer, then passes the whole text either to the output batch or to an atomic
 * file write. It returns that call's result.
 */
#include "similarity/fingerprint_files.h"

#include <cstdio>

#include "io/atomic_file.h"
#include "powder/powder_pattern.h"

namespace {

// Formats into a growing buffer, then writes it in one piece.
class TextBuffer {
public:
    // Formats into a 128-byte stack buffer first. When snprintf reports a longer result, the line
    // is formatted again into a string of n + 1 bytes, leaving room for the terminator, and only
    // the n characters are kept. A formatting error (n < 0) drops the line.
    template <typename... Args>
    void add(const char* format, Args... args) {
        char line[128];
        const int n = std::snprintf(line, sizeof line, format, args...);
        if (n < 0) return;
        if (static_cast<std::size_t>(n) < sizeof line) {
            text_.append(line, static_cast<std::size_t>(n));
        } else {
            std::string longer(static_cast<std::size_t>(n) + 1, '\0');
            std::snprintf(longer.data(), longer.size(), format, args...);
            text_.append(longer.data(), static_cast<std::size_t>(n));
        }
    }
    void add(char c) { text_.push_back(c); }
    // With a batch, the text is staged there; otherwise it is written atomically under `name`.
    std::string writeTo(const std::string& name, OutputBatch* batch) const {
        return batch ? batch->add(name, text_) : writeFileAtomically(name, text_);
    }

private:
    std::string text_;
};

// r is computed in double, so large indices are not rounded to float on the way.
double sampleDistance(std::size_t index, float step) { return double(index) * double(step); }

}  // namespace

std::string writeProfileFile(const std::string& name, const std::vector<float>& profile, float step, OutputBatch* batch) {
    TextBuffer text;
    for (std::size_t j = 0; j < profile.size(); ++j)
        text.add("%0.4f %0.3f\n", sampleDistance(j, step), double(profile[j]));
    return text.writeTo(name, batch);
}

std::string writePdfFile(const std::string& name, float slope, const std::vector<float>& corrected,
                  const std::vector<float>& g, float step, OutputBatch* batch) {
    TextBuffer text;
    text.add("%0.4f\n", double(slope));
    // A G(r) shorter than the corrected curve is padded with 0 in the third column; a longer one
    // is cut to the corrected curve's length.
    for (std::size_t j = 0; j < corrected.size(); ++j)
        text.add("%0.4f %0.3f %0.3f\n", sampleDistance(j, step), double(corrected[j]),
                 j < g.size() ? double(g[j]) : 0.0);
    return text.writeTo(name, batch);
}

std::string writeAngleFieldFile(const std::string& name, const std::vector<std::vector<float>>& field, OutputBatch* batch) {
    TextBuffer text;
    for (const std::vector<float>& row : field) {
        for (float value : row) text.add("%0.3f ", double(value));
        text.add('\n');
    }
    return text.writeTo(name, batch);
}

std::string writeHistogramFile(const std::string& name, const std::vector<float>& bins, float binWidth, OutputBatch* batch) {
    TextBuffer text;
    for (std::size_t i = 0; i < bins.size(); ++i)
        text.add("%5.3f - %5.3f  %15.2f\n", double(i) * double(binWidth), double(i + 1) * double(binWidth),
                 double(bins[i]));
    return text.writeTo(name, batch);
}

std::string writeCumulativeHistogramFile(const std::string& name, const std::vector<float>& bins, float binWidth, OutputBatch* batch) {
    TextBuffer text;
    for (std::size_t i = 0; i < bins.size(); ++i)
        text.add("0 - %5.3f  %15.2f\n", double(i) * double(binWidth), double(bins[i]));
    return text.writeTo(name, batch);
}

std::string fingerPrintFileName(const char* format, int id) {
    // Names longer than 255 characters are cut by snprintf; `format` must take exactly one int.
    char name[256];
    std::snprintf(name, sizeof name, format, id);
    return name;
}

std::string writePatternFile(const std::string& name, const PowderPattern& pattern, OutputBatch* batch) {
    TextBuffer text;
    for (std::size_t j = 0; j < pattern.intensity.size(); ++j)
        text.add("%0.4f %0.4f\n", pattern.twoThetaMin + double(j) * pattern.step, pattern.intensity[j]);
    return text.writeTo(name, batch);
}
