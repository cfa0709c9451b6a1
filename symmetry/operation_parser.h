#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "symmetry/seitz_matrix.h"
#include "symmetry/symmetry_operation.h"

// One coordinate triplet as structure files write it: "-x+1/2, y, -z",
// "x-y,x,z+1/6", "1/2+X,1/2-Y,Z", "+x,+y,+z", "0.5+x,y,z". Blanks anywhere and
// any case; rotation entries -1, 0 or 1 with determinant ±1; translations as
// fractions that are multiples of 1/12, or decimals within 1e-3 of one.
// `error` says what is wrong when the text is none of these.
struct ParsedOperation {
    SeitzMatrix operation;
    std::string error;  // empty when parsed
};
ParsedOperation parseOperationTriplet(std::string_view text);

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
FileOperations groupOf(const std::vector<SeitzMatrix>& operations);

// Whether two lists hold the same operations modulo lattice translations.
bool sameOperationSet(const std::vector<SymmetryOperation>& a, const std::vector<SymmetryOperation>& b);

// The texts of a symmetry-operator loop of one column, split back into
// operations: blanks inside an unquoted triplet split it into several tokens,
// and a row may start with its serial number.
std::vector<std::string> joinOperationTokens(const std::vector<std::string>& tokens);
