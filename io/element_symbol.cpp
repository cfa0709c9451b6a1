/*
 * Derives element symbols from CIF type symbols and site labels, and words a note on labels whose
 * element was only guessed. Both symbol functions end in leadingElement, which tries a two-letter
 * symbol against the element table and falls back to one letter.
 */
#include "io/element_symbol.h"

#include <algorithm>
#include <cctype>

#include "model/element_data.h"
#include "model/element_names.h"

namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isLetter(char c) { return isUpper(c) || isLower(c); }

// Two letters when they name an element, else the first alone.
std::string leadingElement(char first, char second) {
    if (second) {
        const std::string pair{first, second};
        // A positive row means the table knows the pair; an unknown pair falls back to the first
        // letter.
        if (findElementRow(pair) > 0) return pair;
    }
    return std::string(1, first);
}

}  // namespace

std::string elementSymbolFromType(const std::string& typeSymbol) {
    // Known symbols, empty text and text starting with no letter return unchanged; the rest are
    // recased, so "SI4+" tries "Si".
    if (findElementRow(typeSymbol) > 0 || typeSymbol.empty() || !isLetter(typeSymbol[0])) return typeSymbol;
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(typeSymbol[0])));
    const char second = typeSymbol.size() > 1 && isLetter(typeSymbol[1])
                            ? static_cast<char>(std::tolower(static_cast<unsigned char>(typeSymbol[1])))
                            : '\0';
    return leadingElement(first, second);
}

std::string elementSymbolFromLabel(const std::string& label) {
    if (label.empty() || !isUpper(label[0])) return std::string();
    // A second letter counts only in lower case, so "OW1" gives O and "CA1" gives C.
    return leadingElement(label[0], label.size() > 1 && isLower(label[1]) ? label[1] : '\0');
}

bool labelNamesElementPlainly(const std::string& label) {
    const std::string symbol = elementSymbolFromLabel(label);
    // True when nothing follows the symbol or the next character is no letter: "Cl2" yes, "OW1"
    // no.
    return !symbol.empty() && (label.size() == symbol.size() || !isLetter(label[symbol.size()]));
}

std::string guessedElementsNote(const std::vector<GuessedElement>& guesses, const std::string& advice) {
    if (guesses.empty()) return std::string();
    constexpr std::size_t namedLabels = 5;
    std::vector<std::string> symbols;
    for (const GuessedElement& g : guesses)
        if (std::find(symbols.begin(), symbols.end(), g.symbol) == symbols.end()) symbols.push_back(g.symbol);
    // The singular depends on the total number of guesses, not on how many elements they cover.
    std::string text = guesses.size() == 1 ? "label " : "labels ";
    for (std::size_t s = 0; s < symbols.size(); ++s) {
        std::vector<std::string> labels;
        for (const GuessedElement& g : guesses)
            if (g.symbol == symbols[s]) labels.push_back(g.label);
        if (s > 0) text += ", ";
        for (std::size_t k = 0; k < labels.size() && k < namedLabels; ++k) text += (k ? ", " : "") + labels[k];
        // At most five labels are named per element; seven give five names and " and 2 more".
        if (labels.size() > namedLabels) text += " and " + std::to_string(labels.size() - namedLabels) + " more";
        text += " read as " + symbols[s];
        const std::string_view name = elementName(findElementRow(symbols[s]));
        if (!name.empty()) text += " (" + std::string(name) + ")";
    }
    return text + "; " + advice;
}
