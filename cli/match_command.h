#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// `tessara-cli match A B [options]`: whether two structures are the same
// crystal, with the displacements and the atom mapping.
int runMatchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
