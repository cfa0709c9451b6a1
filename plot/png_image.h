#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plot/dendrogram_layout.h"

// An 8-bit indexed-colour PNG: `indices` row by row (width × height), each an
// entry of `palette` (at most 256). Returns the file's bytes.
std::string indexedPng(std::size_t width, std::size_t height, const std::vector<Rgb>& palette,
                       const std::vector<std::uint8_t>& indices);

// Standard base64 (RFC 4648) with padding, for data URIs.
std::string base64(const std::string& bytes);
