/*
 * Splits and reads single CIF lines. One walker scans a line's tokens left to right, skipping
 * blanks and stopping at a '#' comment, and reports where a triple-quoted string opens without
 * closing. cifTokens keeps what it yields, openTripleQuote keeps only that position, and
 * extractCifValue reads one value by simpler rules of its own.
 */
#include "io/cif_syntax.h"

#include <cctype>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool tripleQuoteAt(std::string_view line, std::size_t i) {
    // The size check comes first, so substr is never asked for three characters past the line's
    // end.
    return i + 3 <= line.size() && (line.substr(i, 3) == "\'\'\'" || line.substr(i, 3) == "\"\"\"");
}

// Walks the tokens of a line: calls `token(text)` for each, and returns where
// a triple-quoted string was left open, or npos.
template <typename Token>
std::size_t walkTokens(std::string_view line, Token&& token) {
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i >= line.size() || line[i] == '#') break;
        if (tripleQuoteAt(line, i)) {
            // The closing delimiter must match the opening one, so ''' inside a """ string does
            // not end it.
            const std::size_t close = line.find(line.substr(i, 3), i + 3);
            // An unclosed string is not passed to token; the caller gets its start instead.
            if (close == std::string_view::npos) return i;
            token(line.substr(i + 3, close - i - 3));
            i = close + 3;
            continue;
        }
        const char quote = line[i];
        if (quote == '\'' || quote == '"') {
            // A quote closes the token only when white space or the line's end follows it.
            std::size_t close = i + 1;
            while (close < line.size() && !(line[close] == quote && (close + 1 == line.size() || isBlank(line[close + 1]))))
                ++close;
            // With no closing quote, close stops at the line's end, so the token runs to the end
            // and i passes the size, ending the walk. In 'it's' the inner quote is followed by s
            // and does not close.
            token(line.substr(i + 1, std::min(close, line.size()) - i - 1));
            i = close + 1;
            continue;
        }
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        token(line.substr(start, i - start));
    }
    return std::string_view::npos;
}

}  // namespace

std::size_t openTripleQuote(std::string_view line) {
    return walkTokens(line, [](std::string_view) {});
}

std::string extractCifValue(std::string_view line, std::size_t position) {
    // A position past the end gives an empty rest and so an empty value.
    const std::string_view rest = line.substr(std::min(position, line.size()));
    const std::size_t first = rest.find_first_not_of(" \t");
    if (first != std::string_view::npos && tripleQuoteAt(rest, first)) {
        const std::size_t close = rest.find(rest.substr(first, 3), first + 3);
        return std::string(rest.substr(first + 3, close == std::string_view::npos ? std::string_view::npos
                                                                                  : close - first - 3));
    }
    // Double quotes are searched for before single ones across the whole rest, whichever opens
    // first; an unclosed quote runs to the line's end.
    for (char quote : {'"', '\''}) {
        const std::size_t open = rest.find(quote);
        if (open == std::string_view::npos) continue;
        const std::size_t close = rest.find(quote, open + 1);
        return std::string(rest.substr(open + 1, close == std::string_view::npos ? std::string_view::npos
                                                                                   : close - open - 1));
    }
    // Without a '(' find gives npos and the whole rest is kept; " 5.431(2)" gives " 5.431".
    return std::string(rest.substr(0, rest.find('(')));
}

std::vector<std::string> cifTokens(std::string_view line) {
    std::vector<std::string> tokens;
    const std::size_t open = walkTokens(line, [&](std::string_view token) { tokens.emplace_back(token); });
    // A string left open runs to the end of what was given.
    if (open != std::string_view::npos) tokens.emplace_back(line.substr(open + 3));
    return tokens;
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}
