#pragma once

#include <string>
#include <string_view>

// Small helpers for the JSON the command-line tool prints.

// A quoted JSON string with the necessary escapes. Bytes that are not UTF-8
// (file names may hold any bytes) become U+FFFD, so the JSON stays valid.
std::string jsonString(std::string_view text);

// Whether `text` is well-formed UTF-8.
bool isUtf8(std::string_view text);

// The text with every byte that is not part of UTF-8 written as \xHH, for
// telling the user which name was changed.
std::string showBytes(std::string_view text);

// The shortest decimal text that reads back as the same float ("0.5",
// "0.33333334", "1"); "null" for NaN and infinities, which JSON cannot hold.
std::string jsonNumber(float value);
