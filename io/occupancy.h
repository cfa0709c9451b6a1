#pragma once

#include <optional>
#include <string>

#include "io/structure_reader.h"

// An occupancy as read: a value in (0, 1] is kept; above 1 it is taken as 1
// and reported; not a number is taken as 1 and reported; 0 or less means the
// atom is not there: nothing is returned and the atom's skipping is reported.
std::optional<float> checkedOccupancy(const std::string& label, float occupancy, ReadNotes& notes);
