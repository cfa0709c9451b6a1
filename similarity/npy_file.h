#pragma once

#include <string>

#include "io/byte_sink.h"
#include "similarity/similarity_matrix.h"

// The matrix as the bytes of a NumPy .npy file (format 1.0, little-endian
// float32, C order, shape (n, n)), loadable with numpy.load.
std::string npyBytes(const SimilarityMatrix& matrix);
// The same, a row at a time.
void writeNpy(const SimilarityMatrix& matrix, const ByteSink& sink);
