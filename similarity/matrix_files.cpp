/*
 * Writes a similarity matrix as CSV: a header of the names, then each matrix row led by its name.
 * Names go through csvField and values through csvNumber. writeMatrixCsv hands each finished line
 * to the sink in one call, and matrixCsv gathers those calls into one string through producedText.
 */
#include "similarity/matrix_files.h"

#include <charconv>
#include <cmath>

std::string csvField(const std::string& text) {
    // A field with no comma, quote or line break passes through unchanged; otherwise each quote is
    // doubled and the whole is wrapped, so a"b becomes "a""b".
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string csvNumber(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Negative zero compares equal to 0 too, so it also prints as 0.
    if (value == 0) return "0";
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string matrixCsv(const std::vector<std::string>& names, const SimilarityMatrix& matrix) {
    return producedText([&](const ByteSink& sink) { writeMatrixCsv(names, matrix, sink); });
}

void writeMatrixCsv(const std::vector<std::string>& names, const SimilarityMatrix& matrix, const ByteSink& sink) {
    std::string text = "file";
    for (const std::string& name : names) text += "," + csvField(name);
    text += "\n";
    sink(text.data(), text.size());
    for (std::size_t i = 0; i < matrix.size(); ++i) {
        // A row with no matching name is labelled by its index.
        text = csvField(i < names.size() ? names[i] : std::to_string(i));
        for (float value : matrix[i]) text += "," + csvNumber(value);
        text += "\n";
        sink(text.data(), text.size());
    }
}
