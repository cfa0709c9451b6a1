#pragma once

#include <string>

#include "similarity/similarity_matrix.h"

// The matrix as the bytes of a NumPy .npy file (format 1.0, little-endian
// float32, C order, shape (n, n)), loadable with numpy.load.
std::string npyBytes(const SimilarityMatrix& matrix);
