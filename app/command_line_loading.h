#pragma once

#include <string>
#include <vector>

class TessaraguiFrame;

// Batch loading at start-up; `args` is the whole command line, program name first.
//   -dir DIR NAME...   every NAME in DIR, read as a FOX XML file
//   -all DIR PATTERN   every file of DIR matching PATTERN ("*.xml" or "*.cif")
//   -default           the built-in set of polymorphs
//   FILE, FOLDER       loaded as a drop onto the main window would load them
// Each switch ends with a fresh data list. An unknown switch, a switch short
// of its arguments or a folder without structure files is said so in the
// command window.
void loadFromCommandLine(TessaraguiFrame& frame, const std::vector<std::string>& args);

// The built-in structure set, or a line saying it is not installed. The caller refreshes the data list.
void loadDefaultSet(TessaraguiFrame& frame);
