/*
 * Prints a similarity matrix as a tab-separated text block. The title and the column header go to
 * the sink as one chunk, and each row follows as its own chunk, so writeSimilarityMatrixText never
 * holds more than one line of text. similarityMatrixText gathers the same chunks into one string.
 */
#include "similarity/matrix_text.h"

#include <cmath>
#include <cstdio>

std::string formatMatrixValue(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char text[64];
    // Rounded to three decimals, so 0.12345 prints 0.123 and -0.0004 prints -0.000.
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
    return text;
}

std::string similarityMatrixText(const std::string& title, const SimilarityMatrix& matrix) {
    return producedText([&](const ByteSink& sink) { writeSimilarityMatrixText(title, matrix, sink); });
}

void writeSimilarityMatrixText(const std::string& title, const SimilarityMatrix& matrix, const ByteSink& sink) {
    std::string text = "\n" + title + "\n" + std::string(38, '-') + "\n" + "ID\t";
    for (std::size_t column = 0; column < matrix.size(); ++column) text += std::to_string(column) + "\t";
    text += "\n";
    sink(text.data(), text.size());
    for (std::size_t row = 0; row < matrix.size(); ++row) {
        text = std::to_string(row) + ":\t";
        for (float value : matrix[row]) text += formatMatrixValue(value) + "\t";
        text += "\n";
        sink(text.data(), text.size());
    }
}
