#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// `tessara-cli pattern FILE... [options] [--xy OUT] [--svg OUT]`: the
// simulated X-ray powder pattern of each structure, as columns of text and as
// a picture with the reflections marked.
int runPatternCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
