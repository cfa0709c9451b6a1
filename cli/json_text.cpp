/*
 * Turns text and floats into the pieces of JSON the command-line output is built from, and reports
 * or marks bytes that are not UTF-8. Each text function walks the input one UTF-8 sequence at a
 * time through utf8Length, where a zero length marks a byte that starts no well-formed sequence;
 * isUtf8 fails on that byte, showBytes prints it as \xHH and jsonString replaces it.
 */
#include "cli/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "io/utf8.h"

// Empty text counts as UTF-8, since the loop never runs.
bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8Length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string showBytes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8Length(text, i);
        if (length == 0) {
            char escaped[8];
            // One bad byte is shown at a time, so 0xFF becomes \xFF; the scan resumes at the next
            // byte, so a broken sequence can give several escapes.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[i]));
            out += escaped;
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8Length(text, i);
        if (length == 0) {
            // Each bad byte gets its own replacement, so two stray bytes give two U+FFFD escapes.
            out += "\\ufffd";
            ++i;
            continue;
        }
        // A multi-byte sequence holds no ASCII bytes, so it can hold no quote, backslash or
        // control byte and is copied unescaped.
        if (length > 1) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        const char c = text[i++];
        const unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (u < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string jsonNumber(float value) {
    // JSON has no NaN or infinity: NaN is null, and 1e999 is a valid number
    // that every parser reads as infinity.
    if (std::isnan(value)) return "null";
    if (std::isinf(value)) return value > 0 ? "1e999" : "-1e999";
    if (value == 0) return "0";  // also for -0
    char text[32];
    // Without a format, to_chars gives the shortest text that reads back as the same float, so
    // 0.1f gives "0.1".
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}
