#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "symmetry/exact_operation.h"
#include "symmetry/symmetry_operation.h"

// One coordinate triplet as structure files write it: "-x+1/2, y, -z",
// "x-y,x,z+1/6", "1/2+X,1/2-Y,Z", "+x,+y,+z", "0.5+x,y,z". Blanks anywhere and
// any case; rotation entries -1, 0 or 1 with determinant ±1; translations as
// fractions with denominators up to 48 (5/24, 7/48), decimals within 1e-4 of
// one, or within 1e-3 of a multiple of 1/12 (0.333 for 1/3).
// `error` says what is wrong when the text is none of these.
struct ParsedOperation {
    ExactOperation operation;
    std::string error;  // empty when parsed
};
ParsedOperation parseOperationTriplet(std::string_view text);

// The fraction (denominator up to 48, modulo 1) a decimal translation stands
// for by the rule above, or false.
bool fractionOfDecimal(double value, Fraction& fraction);

// The operations a file lists, taken as its space group: every text parsed,
// the identity among them, at most 192, and closed under products modulo
// lattice translations (repeats are dropped). On success `operations` starts
// with the identity and keeps the file's order otherwise; on failure it is
// empty and `error` says why.
struct FileOperations {
    std::vector<SymmetryOperation> operations;
    std::string error;
};
FileOperations operationsFromTexts(const std::vector<std::string>& texts);
// The same check for operations already exact (a SHELX file's LATT and SYMM).
FileOperations groupOf(const std::vector<ExactOperation>& operations);

// Whether two lists hold the same operations modulo lattice translations.
bool sameOperationSet(const std::vector<SymmetryOperation>& a, const std::vector<SymmetryOperation>& b);

// The texts of a symmetry-operator loop of one column, split back into
// operations: blanks inside an unquoted triplet split it into several tokens,
// and a row may start with its serial number.
std::vector<std::string> joinOperationTokens(const std::vector<std::string>& tokens);
