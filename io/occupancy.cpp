/*
 * Screens one atom's occupancy before the atom is kept, adding a line to notes.problems whenever
 * the value is changed or the atom is dropped.
 */
#include "io/occupancy.h"

#include <cmath>
#include <sstream>

std::optional<float> checkedOccupancy(const std::string& label, float occupancy, ReadNotes& notes) {
    std::ostringstream value;
    value << occupancy;
    // NaN is tested first because every comparison with it is false, so it would pass both tests
    // below and come back unchanged.
    if (std::isnan(occupancy)) {
        notes.problems.push_back("atom " + label + ": occupancy not a number, taken as 1");
        return 1.0f;
    }
    if (occupancy <= 0) {
        notes.problems.push_back("atom " + label + " skipped: occupancy " + value.str());
        return std::nullopt;
    }
    if (occupancy > 1) {
        notes.problems.push_back("atom " + label + ": occupancy " + value.str() + " taken as 1");
        return 1.0f;
    }
    return occupancy;
}
