/*
 * Produces NumPy .npy output. writeNpyRows sends the padded header in one sink call, then each
 * row's floats as little-endian bytes, one call per row. writeNpy feeds it a square matrix row by
 * row, and npyBytes collects the whole output into a string.
 */
#include "similarity/npy_file.h"

#include <cstdint>
#include <cstring>

std::string npyBytes(const SimilarityMatrix& matrix) {
    return producedText([&](const ByteSink& sink) { writeNpy(matrix, sink); });
}

void writeNpy(const SimilarityMatrix& matrix, const ByteSink& sink) {
    const std::size_t n = matrix.size();
    writeNpyRows(n, n, [&](std::size_t i) { return matrix[i].data(); }, sink);
}

void writeNpyRows(std::size_t rows, std::size_t columns, const std::function<const float*(std::size_t)>& row,
                  const ByteSink& sink) {
    std::string header = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + std::to_string(rows) + ", " +
                         std::to_string(columns) + "), }";
    // Magic (6), version (2) and header length (2), then the header padded with
    // blanks and ended by a newline to a multiple of 64 bytes.
    const std::size_t preamble = 10;
    while ((preamble + header.size() + 1) % 64 != 0) header += ' ';
    header += '\n';
    std::string bytes("\x93NUMPY\x01\x00", 8);
    // The header length counts the padding and the newline, and it is stored as two little-endian
    // bytes.
    const auto length = static_cast<std::uint16_t>(header.size());
    bytes += static_cast<char>(length & 0xff);
    bytes += static_cast<char>(length >> 8);
    bytes += header;
    sink(bytes.data(), bytes.size());
    for (std::size_t i = 0; i < rows; ++i) {
        const float* values = row(i);
        bytes.clear();
        for (std::size_t j = 0; j < columns; ++j) {
            std::uint32_t bits;
            // The bytes are cut from the bit pattern least significant first, so the output is
            // little-endian whatever the host's byte order.
            std::memcpy(&bits, &values[j], 4);
            for (int k = 0; k < 4; ++k) bytes += static_cast<char>((bits >> (8 * k)) & 0xff);
        }
        sink(bytes.data(), bytes.size());
    }
}
