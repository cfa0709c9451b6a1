/*
 * Reads symmetry operations written as coordinate triplets such as "-x, y+1/2, z" into exact
 * integer rotations and fractional translations. parseOperationTriplet splits a triplet into three
 * rows and hands each row to parseRow, which reads signed terms through readNumber;
 * fractionOfDecimal turns decimal translations into fractions. operationsFromTexts parses a whole
 * list and passes it to groupOf, which drops duplicates, puts the identity first and checks
 * closure exactly before converting to single precision. sameOperationSet compares two sets with
 * tolerance, and joinOperationTokens reassembles operations a file split across tokens.
 */
#include "symmetry/operation_parser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

namespace {

// Counted over distinct operations only; duplicates in a list never reach the limit.
constexpr std::size_t maxOperations = 192;

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Any fraction p/q with q up to this many parts of a cell edge is a translation;
// decimals are taken as the fraction they round, within this much.
constexpr long long maxDenominator = 48;
constexpr double decimalTolerance = 1e-4;
// Decimals the tables' twelfths have always been read from, within 1e-3 (0.333).
constexpr double twelfthTolerance = 1e-3;

}  // namespace

bool fractionOfDecimal(double value, Fraction& fraction) {
    if (!std::isfinite(value) || std::fabs(value) > 1e6) return false;
    // Twelfths are tried first with the looser 1e-3. For example, 0.333·12 = 3.996 lies within
    // 0.012 of 4, giving 4/12 = 1/3. Negative values wrap, so -0.25 becomes 3/4.
    const double twelfths = std::round(value * 12);
    if (std::fabs(value * 12 - twelfths) <= 12 * twelfthTolerance) {
        fraction = reducedFraction(static_cast<long long>(twelfths), 12);
        return true;
    }
    // Two fractions of denominators up to 48 lie at least 1/(48*47) apart, so
    // at most one is within the tolerance.
    for (long long q = 1; q <= maxDenominator; ++q) {
        const double p = std::round(value * double(q));
        if (std::fabs(value - p / double(q)) <= decimalTolerance) {
            fraction = reducedFraction(static_cast<long long>(p), q);
            return true;
        }
    }
    return false;
}

namespace {

// A number at text[i]: digits with an optional decimal point, then an optional
// "/denominator". Integers and integer fractions are exact (`exact` true,
// `fraction` set, `value` too); decimals set `value` only.
bool readNumber(const std::string& text, std::size_t& i, double& value, Fraction& fraction, bool& exact,
                std::string& error) {
    const std::size_t start = i;
    while (i < text.size() && (isDigit(text[i]) || text[i] == '.')) ++i;
    const std::string numerator = text.substr(start, i - start);
    // Refuses a numerator with two points, or a lone point, such as "1.2.3" or ".".
    if (numerator.empty() || std::count(numerator.begin(), numerator.end(), '.') > 1 || numerator == ".") {
        error = "no number at \"" + text.substr(start) + "\"";
        return false;
    }
    value = std::strtod(numerator.c_str(), nullptr);
    // Exact only when there is no point and at most nine digits, so stoll cannot overflow; a
    // longer integer is kept as a decimal value.
    exact = numerator.find('.') == std::string::npos && numerator.size() <= 9;
    long long p = exact ? std::stoll(numerator) : 0, q = 1;
    if (i < text.size() && text[i] == '/') {
        const std::size_t denominatorStart = ++i;
        while (i < text.size() && isDigit(text[i])) ++i;
        const std::string denominator = text.substr(denominatorStart, i - denominatorStart);
        // A denominator needs at least one digit and at most nine, must not be zero, and may only
        // follow a numerator without a point, so "0.5/2" is refused.
        if (denominator.empty() || denominator.size() > 9 || !exact || std::stoll(denominator) == 0) {
            error = "fraction \"" + text.substr(start, i - start) + "\" not understood";
            return false;
        }
        q = std::stoll(denominator);
        // value follows the fraction: "3/4" gives value 0.75 and fraction 3/4.
        value /= double(q);
    }
    if (exact) fraction = reducedFraction(p, q);
    return true;
}

// One row: coefficients of x, y, z and an exact translation.
bool parseRow(const std::string& row, int coefficients[3], Fraction& translation, std::string& error) {
    coefficients[0] = coefficients[1] = coefficients[2] = 0;
    Fraction exactPart;
    double decimalPart = 0;
    bool anyDecimal = false;
    std::size_t i = 0;
    bool any = false;
    // Each term is a sign, required after the first term, followed by x, y, z or a number. For
    // example, "-x+1/2" gives coefficients {-1,0,0} and translation 1/2, while "x1/2" fails
    // because its second term has no sign.
    while (i < row.size()) {
        int sign = 1;
        if (row[i] == '+' || row[i] == '-') {
            sign = row[i] == '-' ? -1 : 1;
            ++i;
        } else if (any) {
            error = "\"" + row + "\" not understood";
            return false;
        }
        if (i < row.size() && (row[i] == 'x' || row[i] == 'y' || row[i] == 'z')) {
            coefficients[row[i] - 'x'] += sign;
            ++i;
        } else {
            double value;
            Fraction fraction;
            bool exact = false;
            if (!readNumber(row, i, value, fraction, exact, error)) return false;
            // An optional '*' may join a number to a letter, so "1*x" and "1x" both read as x.
            if (i < row.size() && row[i] == '*') ++i;
            if (i < row.size() && (row[i] == 'x' || row[i] == 'y' || row[i] == 'z')) {
                // Only a whole number no greater than 1 may multiply a letter: "2x" is refused
                // here, while "1.0x" is taken as x.
                if (value != std::floor(value) || value > 1) {
                    error = "coefficient in \"" + row + "\" is not -1, 0 or 1";
                    return false;
                }
                coefficients[row[i] - 'x'] += sign * static_cast<int>(value);
                ++i;
            } else if (exact) {
                exactPart = exactPart + reducedFraction(sign * fraction.num, fraction.den);
                // Checked term by term, so that many terms cannot overflow the denominator.
                if (exactPart.den > maxDenominator) {
                    error = "translation in \"" + row + "\" is no fraction with a denominator up to 48";
                    return false;
                }
            } else {
                // Decimal terms are summed as doubles and turned into one fraction after the loop,
                // so "0.25+0.25" becomes 1/2 as a whole rather than term by term.
                decimalPart += sign * value;
                anyDecimal = true;
            }
        }
        any = true;
    }
    if (!any) {
        error = "empty coordinate";
        return false;
    }
    // Repeated letters are summed first, so "x+x" fails here while "x-x" leaves 0.
    for (int k = 0; k < 3; ++k)
        if (std::abs(coefficients[k]) > 1) {
            error = "coefficient in \"" + row + "\" is not -1, 0 or 1";
            return false;
        }
    Fraction decimalFraction;
    if (anyDecimal && !fractionOfDecimal(decimalPart, decimalFraction)) {
        error = "translation in \"" + row + "\" is no fraction with a denominator up to 48";
        return false;
    }
    // The exact and decimal parts meet here; with no decimal term, decimalFraction stays 0/1.
    translation = exactPart + decimalFraction;
    if (translation.den > maxDenominator) {  // 1/47 + 0.5 and the like
        error = "translation in \"" + row + "\" is no fraction with a denominator up to 48";
        return false;
    }
    return true;
}

}  // namespace

ParsedOperation parseOperationTriplet(std::string_view text) {
    ParsedOperation result;
    std::string compact;
    // Whitespace and both quote characters are dropped and letters lower-cased, so "'X, Y, Z'"
    // reads as x,y,z.
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '\'' && c != '"')
            compact += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<std::string> rows(1);
    for (char c : compact) {
        if (c == ',') rows.emplace_back();
        else rows.back() += c;
    }
    // A trailing or doubled comma still yields three rows only if the count matches; an empty row
    // then fails in parseRow as an empty coordinate.
    if (rows.size() != 3) {
        result.error = "\"" + std::string(text) + "\" has " + std::to_string(rows.size()) + " coordinates, not 3";
        return result;
    }
    for (int i = 0; i < 3; ++i) {
        int coefficients[3];
        std::string error;
        if (!parseRow(rows[i], coefficients, result.operation.translation[i], error)) {
            result.error = "\"" + std::string(text) + "\": " + error;
            return result;
        }
        for (int j = 0; j < 3; ++j) result.operation.rotation[3 * i + j] = coefficients[j];
    }
    // The rotation must have determinant 1 or -1. Otherwise the error is set while
    // result.operation keeps the values parsed.
    const int det = determinant(result.operation.rotation);
    if (det != 1 && det != -1) result.error = "\"" + std::string(text) + "\" is not a symmetry operation";
    return result;
}

FileOperations operationsFromTexts(const std::vector<std::string>& texts) {
    std::vector<ExactOperation> operations;
    for (const std::string& text : texts) {
        const ParsedOperation parsed = parseOperationTriplet(text);
        // The first unreadable triplet ends the whole list, returning no operations and only its
        // error.
        if (!parsed.error.empty()) return FileOperations{{}, parsed.error};
        operations.push_back(parsed.operation);
    }
    return groupOf(operations);
}

FileOperations groupOf(const std::vector<ExactOperation>& listed) {
    FileOperations result;
    std::vector<ExactOperation> operations;
    std::set<ExactOperation> seen;
    // Duplicates are dropped while keeping first-listed order, and the limit counts distinct
    // operations only.
    for (const ExactOperation& op : listed) {
        if (seen.insert(op).second) operations.push_back(op);
        if (operations.size() > maxOperations) {
            result.error = "more than 192 operations";
            return result;
        }
    }
    const auto identity = std::find(operations.begin(), operations.end(), exactOf(identityOperation()));
    if (identity == operations.end()) {
        result.error = "the identity x,y,z is not among them";
        return result;
    }
    // Moves the identity to the front and leaves the others in their listed order.
    std::rotate(operations.begin(), identity, identity + 1);
    // Closure is checked over every ordered pair with exact arithmetic, at most 192² = 36864
    // products. Since seen holds exactly the distinct operations, any product outside it fails.
    for (const ExactOperation& a : operations)
        for (const ExactOperation& b : operations)
            if (!seen.count(a * b)) {
                result.error = "they do not form a group (a product is missing)";
                return result;
            }
    // Only now are the exact operations converted to single precision, identity first.
    for (const ExactOperation& op : operations) result.operations.push_back(symmetryOperationOf(op));
    return result;
}

bool sameOperationSet(const std::vector<SymmetryOperation>& a, const std::vector<SymmetryOperation>& b) {
    // Translations are compared modulo 1 in single precision: distinct
    // fractions of denominators up to 48 lie more than 4e-4 apart.
    const auto same = [](const SymmetryOperation& p, const SymmetryOperation& q) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                if (std::lround(p.m[i][j]) != std::lround(q.m[i][j])) return false;
            const double d = double(p.m[i][3]) - double(q.m[i][3]);
            if (std::fabs(d - std::nearbyint(d)) > 1e-5) return false;
        }
        return true;
    };
    const auto covers = [&](const std::vector<SymmetryOperation>& x, const std::vector<SymmetryOperation>& y) {
        return std::all_of(y.begin(), y.end(), [&](const SymmetryOperation& op) {
            return std::any_of(x.begin(), x.end(), [&](const SymmetryOperation& o) { return same(o, op); });
        });
    };
    // Each side must match every operation of the other, so order and repeats do not matter: a
    // list with a duplicate equals the same list without it.
    return covers(a, b) && covers(b, a);
}

std::vector<std::string> joinOperationTokens(const std::vector<std::string>& tokens) {
    auto hasLetter = [](const std::string& t) {
        return std::any_of(t.begin(), t.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    };
    auto isSerial = [](const std::string& t) {
        return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return isDigit(c); });
    };
    std::vector<std::string> operations;
    std::string current;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (current.empty() && isSerial(token)) continue;  // a row's serial number
        current += token;
        // An operation is complete once it holds two commas and does not end on one. It is cut
        // only when the next token does not continue it, that is, when the next token neither
        // starts with ',' nor is a sign with no letter such as "+1/2". For example, tokens "1",
        // "x,", "y,", "z", "2", "-x,-y,-z" give "x,y,z" and "-x,-y,-z", and both serial numbers
        // are skipped because no operation is pending.
        const bool complete = std::count(current.begin(), current.end(), ',') >= 2 && current.back() != ',';
        const bool continued = i + 1 < tokens.size() && !tokens[i + 1].empty() &&
                               (tokens[i + 1][0] == ',' ||
                                ((tokens[i + 1][0] == '+' || tokens[i + 1][0] == '-') && !hasLetter(tokens[i + 1])));
        if (complete && !continued) {
            operations.push_back(current);
            current.clear();
        }
    }
    // A trailing piece that never completed is kept as it stands, so the parser reports it.
    if (!current.empty()) operations.push_back(current);
    return operations;
}
