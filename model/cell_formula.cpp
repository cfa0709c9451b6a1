/*
 * Builds a cell's formula and Z from its atoms. Occupancies are summed per element symbol, and Z
 * is the greatest common divisor of the counts when all of them are whole. Each count divided by Z
 * is then written after its symbol in Hill order, with a count of one left out.
 */
#include "model/cell_formula.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>

#include "model/element_data.h"

namespace {

bool hillBefore(const std::string& a, const std::string& b, bool hasCarbon) {
    if (hasCarbon) {
        // With carbon present, C ranks first and H second, and all other symbols tie at rank 2, so
        // they fall through to plain string order.
        auto rank = [](const std::string& s) { return s == "C" ? 0 : s == "H" ? 1 : 2; };
        if (rank(a) != rank(b)) return rank(a) < rank(b);
    }
    return a < b;
}

std::string countText(double count) {
    // The 1e-3 tolerance absorbs float occupancy sums such as 0.9999, which still print as a count
    // of one.
    if (std::fabs(count - 1) < 1e-3) return std::string();
    char text[32];
    if (std::fabs(count - std::round(count)) < 1e-3) std::snprintf(text, sizeof text, "%.0f", count);
    else std::snprintf(text, sizeof text, "%.3g", count);
    return text;
}

}  // namespace

std::string elementSymbolOf(const AtomSite& atom) {
    const int row = atom.elementNumber();
    // A type symbol that does not resolve back to the stored row is kept as written, so an unknown
    // species keeps its own name instead of the fallback row's symbol.
    const bool matched = row >= 1 && row <= elementRowCount && findElementRow(atom.typeSymbol()) == row;
    if (matched || atom.typeSymbol().empty()) return std::string(elementTable[static_cast<std::size_t>(row - 1)].symbol);
    return atom.typeSymbol();
}

CellFormula cellFormula(const std::vector<AtomSite>& cellAtoms) {
    std::map<std::string, double> counts;
    for (const AtomSite& atom : cellAtoms)
        if (std::isfinite(atom.occupancy())) counts[elementSymbolOf(atom)] += atom.occupancy();
    CellFormula result;
    if (counts.empty()) return result;

    bool whole = true;
    long z = 0;
    for (const auto& [symbol, count] : counts) {
        const double rounded = std::round(count);
        // Any fractional, non-positive or huge count turns the reduction off. For example, C 4, H
        // 8, O 2 give a gcd of 2, so Z = 2 and the formula is C2H4O; z starts at 0 because gcd(0,
        // n) = n.
        if (std::fabs(count - rounded) > 1e-3 || rounded < 1 || rounded > 1e9) whole = false;
        else z = std::gcd(z, static_cast<long>(rounded));
    }
    if (!whole || z < 1) z = 1;
    result.z = static_cast<int>(z);

    std::vector<std::string> symbols;
    for (const auto& entry : counts) symbols.push_back(entry.first);
    const bool hasCarbon = counts.count("C") > 0;
    std::sort(symbols.begin(), symbols.end(),
              [&](const std::string& a, const std::string& b) { return hillBefore(a, b, hasCarbon); });
    for (const std::string& symbol : symbols) result.formula += symbol + countText(counts[symbol] / double(z));
    return result;
}
