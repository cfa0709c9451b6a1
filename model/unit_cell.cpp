/*
 * Builds a cell's fractional-to-Cartesian matrix and its inverse, then derives the spacing of
 * lattice planes from that matrix. computeCellMatrices fills both float matrices;
 * latticePlaneSpacings reads only fracToCart, so it gives meaningful numbers only after
 * computeCellMatrices has run on the same cell.
 */
#include "model/unit_cell.h"

#include <cmath>

void computeCellMatrices(UnitCell& cell) {
    // The ten-digit value is part of the record: it makes cos(90°) about 4.49e-11.
    const double toRadians = 3.1415926535 / 180.0;
    const double a = cell.a, b = cell.b, c = cell.c;
    const double ca = std::cos(cell.alpha * toRadians);
    const double cb = std::cos(cell.beta * toRadians);
    const double cg = std::cos(cell.gamma * toRadians);
    const double sg = std::sin(cell.gamma * toRadians);
    // Impossible angle triples make the square root's argument negative, so volume, and everything
    // derived from it, becomes NaN.
    const double volume = a * b * c * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);

    // Each column is one cell vector in Cartesian coordinates; the last diagonal entry is the
    // height of c above the ab plane. A cubic cell of edge 1 gives nearly the identity, its
    // off-diagonal entries about 4.49e-11.
    const double m[3][3] = {{a, b * cg, c * cb},
                            {0, b * sg, c * (ca - cb * cg) / sg},
                            {0, 0, volume / (a * b * sg)}};
    // Inverse by the adjugate: cof holds the cofactors, det is the expansion along row 0, and the
    // inverse is the transposed cofactors over det.
    const double cof[3][3] = {
        {m[1][1] * m[2][2] - m[1][2] * m[2][1], m[1][2] * m[2][0] - m[1][0] * m[2][2],
         m[1][0] * m[2][1] - m[1][1] * m[2][0]},
        {m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
         m[0][1] * m[2][0] - m[0][0] * m[2][1]},
        {m[0][1] * m[1][2] - m[0][2] * m[1][1], m[0][2] * m[1][0] - m[0][0] * m[1][2],
         m[0][0] * m[1][1] - m[0][1] * m[1][0]}};
    const double det = m[0][0] * cof[0][0] + m[0][1] * cof[0][1] + m[0][2] * cof[0][2];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            cell.fracToCart[i][j] = static_cast<float>(m[i][j]);
            cell.cartToFrac[i][j] = static_cast<float>(cof[j][i] / det);
        }
}

std::array<double, 3> latticePlaneSpacings(const UnitCell& cell) {
    double axis[3][3];
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) axis[k][i] = cell.fracToCart[i][k];
    auto cross = [](const double* u, const double* v, double* out) {
        out[0] = u[1] * v[2] - u[2] * v[1];
        out[1] = u[2] * v[0] - u[0] * v[2];
        out[2] = u[0] * v[1] - u[1] * v[0];
    };
    double bc[3];
    cross(axis[1], axis[2], bc);
    // |a · (b × c)| is the cell volume, positive whatever the handedness of the axes.
    const double volume = std::fabs(axis[0][0] * bc[0] + axis[0][1] * bc[1] + axis[0][2] * bc[2]);
    std::array<double, 3> spacings{};
    for (int k = 0; k < 3; ++k) {
        double normal[3];
        cross(axis[(k + 1) % 3], axis[(k + 2) % 3], normal);
        // The volume over the area of the opposite face. A cube of edge 5 gives 125 / 25 = 5 on
        // each axis; a zero-area face gives infinity or NaN.
        spacings[k] = volume / std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    }
    return spacings;
}
