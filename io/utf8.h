#pragma once

#include <cstddef>
#include <string_view>

// Length of the well-formed UTF-8 sequence that starts at text[i] (no
// overlong forms, no surrogates, nothing past U+10FFFF), or 0 when there is
// none: file names and labels may hold any bytes, and the SVG and JSON we
// write must stay valid.
std::size_t utf8Length(std::string_view text, std::size_t i);
