#include "symmetry/operation_parser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

namespace {

constexpr std::size_t maxOperations = 192;

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A number at text[i]: digits with an optional decimal point, then an optional
// "/denominator". Sets `value` and how many twelfths it is, or `error`.
bool readNumber(const std::string& text, std::size_t& i, double& value, std::string& error) {
    const std::size_t start = i;
    while (i < text.size() && (isDigit(text[i]) || text[i] == '.')) ++i;
    const std::string numerator = text.substr(start, i - start);
    if (numerator.empty() || std::count(numerator.begin(), numerator.end(), '.') > 1) {
        error = "no number at \"" + text.substr(start) + "\"";
        return false;
    }
    value = std::strtod(numerator.c_str(), nullptr);
    if (i < text.size() && text[i] == '/') {
        const std::size_t denominatorStart = ++i;
        while (i < text.size() && isDigit(text[i])) ++i;
        const std::string denominator = text.substr(denominatorStart, i - denominatorStart);
        const double d = denominator.empty() ? 0 : std::strtod(denominator.c_str(), nullptr);
        if (!(d > 0) || numerator.find('.') != std::string::npos) {
            error = "fraction \"" + text.substr(start, i - start) + "\" not understood";
            return false;
        }
        value /= d;
    }
    return true;
}

// One row: coefficients of x, y, z and a translation in twelfths.
bool parseRow(const std::string& row, int coefficients[3], int& twelfths, std::string& error) {
    coefficients[0] = coefficients[1] = coefficients[2] = 0;
    double translation = 0;
    std::size_t i = 0;
    bool any = false;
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
            if (!readNumber(row, i, value, error)) return false;
            if (i < row.size() && row[i] == '*') ++i;
            if (i < row.size() && (row[i] == 'x' || row[i] == 'y' || row[i] == 'z')) {
                if (value != std::floor(value) || value > 1) {
                    error = "coefficient in \"" + row + "\" is not -1, 0 or 1";
                    return false;
                }
                coefficients[row[i] - 'x'] += sign * static_cast<int>(value);
                ++i;
            } else {
                translation += sign * value;
            }
        }
        any = true;
    }
    if (!any) {
        error = "empty coordinate";
        return false;
    }
    for (int k = 0; k < 3; ++k)
        if (std::abs(coefficients[k]) > 1) {
            error = "coefficient in \"" + row + "\" is not -1, 0 or 1";
            return false;
        }
    const double inTwelfths = translation * 12;
    if (!std::isfinite(inTwelfths) || std::fabs(inTwelfths - std::round(inTwelfths)) > 12e-3 ||
        std::fabs(inTwelfths) > 1e6) {
        error = "translation in \"" + row + "\" is not a multiple of 1/12";
        return false;
    }
    twelfths = modulo12(static_cast<int>(std::lround(inTwelfths)));
    return true;
}

SeitzMatrix seitzOf(const SymmetryOperation& op) {
    SeitzMatrix s;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) s.rotation[3 * i + j] = static_cast<int>(std::lround(op.m[i][j]));
        s.translation[i] = modulo12(static_cast<int>(std::lround(double(op.m[i][3]) * 12)));
    }
    return s;
}

SymmetryOperation symmetryOperationOf(const SeitzMatrix& s) {
    SymmetryOperation op;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) op.m[i][j] = static_cast<float>(s.rotation[3 * i + j]);
        op.m[i][3] = static_cast<float>(s.translation[i] / 12.0);
    }
    return op;
}

using Key = std::pair<std::array<int, 9>, std::array<int, 3>>;
Key keyOf(const SeitzMatrix& s) { return {s.rotation, s.translation}; }

}  // namespace

ParsedOperation parseOperationTriplet(std::string_view text) {
    ParsedOperation result;
    std::string compact;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '\'' && c != '"')
            compact += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<std::string> rows(1);
    for (char c : compact) {
        if (c == ',') rows.emplace_back();
        else rows.back() += c;
    }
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
    const int det = determinant(result.operation.rotation);
    if (det != 1 && det != -1) result.error = "\"" + std::string(text) + "\" is not a symmetry operation";
    return result;
}

FileOperations operationsFromTexts(const std::vector<std::string>& texts) {
    std::vector<SeitzMatrix> operations;
    for (const std::string& text : texts) {
        const ParsedOperation parsed = parseOperationTriplet(text);
        if (!parsed.error.empty()) return FileOperations{{}, parsed.error};
        operations.push_back(parsed.operation);
    }
    return groupOf(operations);
}

FileOperations groupOf(const std::vector<SeitzMatrix>& listed) {
    FileOperations result;
    std::vector<SeitzMatrix> operations;
    std::set<Key> seen;
    for (const SeitzMatrix& op : listed) {
        if (seen.insert(keyOf(op)).second) operations.push_back(op);
        if (operations.size() > maxOperations) {
            result.error = "more than 192 operations";
            return result;
        }
    }
    const auto identity = std::find(operations.begin(), operations.end(), identityOperation());
    if (identity == operations.end()) {
        result.error = "the identity x,y,z is not among them";
        return result;
    }
    std::rotate(operations.begin(), identity, identity + 1);
    for (const SeitzMatrix& a : operations)
        for (const SeitzMatrix& b : operations)
            if (!seen.count(keyOf(a * b))) {
                result.error = "they do not form a group (a product is missing)";
                return result;
            }
    for (const SeitzMatrix& op : operations) result.operations.push_back(symmetryOperationOf(op));
    return result;
}

bool sameOperationSet(const std::vector<SymmetryOperation>& a, const std::vector<SymmetryOperation>& b) {
    std::set<Key> first, second;
    for (const SymmetryOperation& op : a) first.insert(keyOf(seitzOf(op)));
    for (const SymmetryOperation& op : b) second.insert(keyOf(seitzOf(op)));
    return first == second;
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
        const bool complete = std::count(current.begin(), current.end(), ',') >= 2 && current.back() != ',';
        const bool continued = i + 1 < tokens.size() && !tokens[i + 1].empty() &&
                               (tokens[i + 1][0] == ',' ||
                                ((tokens[i + 1][0] == '+' || tokens[i + 1][0] == '-') && !hasLetter(tokens[i + 1])));
        if (complete && !continued) {
            operations.push_back(current);
            current.clear();
        }
    }
    if (!current.empty()) operations.push_back(current);
    return operations;
}
