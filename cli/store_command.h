#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// `tessara-cli store create|add|query|info DIR ...`: a fingerprint store that
// new structures are checked against and added to.
int runStoreCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
