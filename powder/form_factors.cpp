/*
 * Evaluates gemmi's IT92 Gaussian fit for an element at a given (sinθ/λ)², and gives 0 outside
 * elements 1 to 98.
 */
#include "powder/form_factors.h"

#include <gemmi/it92.hpp>

bool hasXrayFormFactor(int elementNumber) { return elementNumber >= 1 && elementNumber <= 98; }

double xrayFormFactor(int elementNumber, double stol2) {
    if (!hasXrayFormFactor(elementNumber)) return 0;
    return gemmi::IT92<double>::get(static_cast<gemmi::El>(elementNumber)).calculate_sf(stol2);
}
