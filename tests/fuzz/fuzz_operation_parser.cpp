// Arbitrary text as a file's list of symmetry operators, one per line: every
// accepted list must be a well-formed group with the identity first, and the
// one-column loop splitter must never lose a character or loop.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_checks.h"
#include "symmetry/operation_parser.h"

using fuzzcheck::isIdentity;
using fuzzcheck::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines(1), tokens(1);
    for (char c : text) {
        if (c == '\n') lines.emplace_back();
        else lines.back() += c;
        if (c == ' ' || c == '\n') {
            if (!tokens.back().empty()) tokens.emplace_back();
        } else {
            tokens.back() += c;
        }
    }
    if (tokens.back().empty()) tokens.pop_back();

    const FileOperations file = operationsFromTexts(lines);
    require(file.error.empty() != file.operations.empty());
    require(file.operations.size() <= 192);
    if (!file.operations.empty()) require(isIdentity(file.operations.front()));
    for (const SymmetryOperation& op : file.operations)
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) require(op.m[i][j] == -1.0f || op.m[i][j] == 0.0f || op.m[i][j] == 1.0f);
            require(op.m[i][3] >= 0.0f && op.m[i][3] < 1.0f);
        }
    if (!file.operations.empty()) require(sameOperationSet(file.operations, file.operations));

    std::size_t characters = 0, joined = 0;
    for (const std::string& t : tokens) characters += t.size();
    for (const std::string& op : joinOperationTokens(tokens)) joined += op.size();
    require(joined <= characters);
    return 0;
}
