#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "io/byte_sink.h"
#include "similarity/similarity_matrix.h"

// The matrix as the bytes of a NumPy .npy file (format 1.0, little-endian
// float32, C order, shape (n, n)), loadable with numpy.load.
std::string npyBytes(const SimilarityMatrix& matrix);
// The same, a row at a time.
void writeNpy(const SimilarityMatrix& matrix, const ByteSink& sink);
// Any rows × columns of float32, shape (rows, columns), row i given by `row`.
void writeNpyRows(std::size_t rows, std::size_t columns, const std::function<const float*(std::size_t)>& row,
                  const ByteSink& sink);
