#pragma once

#include <string>
#include <vector>

#include "io/byte_sink.h"
#include "similarity/similarity_matrix.h"

// The matrix as CSV: a header row "file" and the names, then one row per
// structure, its name first. Values in their shortest exact form; NaN as nan,
// infinities as inf and -inf (as numpy and pandas read them).
std::string matrixCsv(const std::vector<std::string>& names, const SimilarityMatrix& matrix);
// The same, a row at a time.
void writeMatrixCsv(const std::vector<std::string>& names, const SimilarityMatrix& matrix, const ByteSink& sink);

// One CSV field, quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text);
std::string csvNumber(float value);
