/*
 * Writes a symmetry operation as a coordinate triplet such as "-x+1/2,y,-z". Each matrix row
 * becomes one comma-separated term: rotation coefficients are rounded to integers and the
 * translation is written as a signed fraction.
 */
#include "symmetry/operation_text.h"

#include <cmath>
#include <cstdlib>

#include "symmetry/operation_parser.h"

namespace {

std::string formatRow(const float row[4]) {
    static const char* const axes[3] = {"x", "y", "z"};
    std::string text;
    for (int j = 0; j < 3; ++j) {
        const long coefficient = std::lround(row[j]);
        if (coefficient == 0) continue;
        if (coefficient < 0) text += '-';
        else if (!text.empty()) text += '+';
        if (std::labs(coefficient) != 1) text += std::to_string(std::labs(coefficient));
        text += axes[j];
    }
    // The sign as stored: Hall symbols give -1/3 where a table lists 2/3.
    Fraction t;
    // A translation that fractionOfDecimal cannot read as a fraction is left out, and so is a
    // whole one such as 1.0, which reduces to numerator 0.
    if (fractionOfDecimal(std::fabs(row[3]), t) && t.num != 0)
        text += (row[3] < 0 ? "-" : "+") + std::to_string(t.num) + "/" + std::to_string(t.den);
    return text.empty() ? "0" : text;
}

}  // namespace

std::string formatOperation(const SymmetryOperation& op) {
    return formatRow(op.m[0]) + "," + formatRow(op.m[1]) + "," + formatRow(op.m[2]);
}
