#include "similarity/npy_file.h"

#include <cstdint>
#include <cstring>

std::string npyBytes(const SimilarityMatrix& matrix) {
    return producedText([&](const ByteSink& sink) { writeNpy(matrix, sink); });
}

void writeNpy(const SimilarityMatrix& matrix, const ByteSink& sink) {
    const std::size_t n = matrix.size();
    std::string header = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + std::to_string(n) + ", " +
                         std::to_string(n) + "), }";
    // Magic (6), version (2) and header length (2), then the header padded with
    // blanks and ended by a newline to a multiple of 64 bytes.
    const std::size_t preamble = 10;
    while ((preamble + header.size() + 1) % 64 != 0) header += ' ';
    header += '\n';
    std::string bytes("\x93NUMPY\x01\x00", 8);
    const auto length = static_cast<std::uint16_t>(header.size());
    bytes += static_cast<char>(length & 0xff);
    bytes += static_cast<char>(length >> 8);
    bytes += header;
    sink(bytes.data(), bytes.size());
    for (const std::vector<float>& row : matrix) {
        bytes.clear();
        for (float v : row) {
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            for (int k = 0; k < 4; ++k) bytes += static_cast<char>((bits >> (8 * k)) & 0xff);
        }
        sink(bytes.data(), bytes.size());
    }
}
