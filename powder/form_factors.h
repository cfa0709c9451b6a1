#pragma once

// X-ray atomic form factors from the International Tables (vol. C, 1992)
// four-Gaussian coefficients, as gemmi ships them: elements 1 (H) to 98 (Cf).
bool hasXrayFormFactor(int elementNumber);
// f at (sinθ/λ)² = `stol2` in Å⁻², in electrons; 0 for an element without coefficients.
double xrayFormFactor(int elementNumber, double stol2);
