#pragma once

#include <array>
#include <numeric>

#include "symmetry/seitz_matrix.h"
#include "symmetry/symmetry_operation.h"

// A translation component as an exact fraction of the cell edge modulo 1:
// 0 <= num < den, in lowest terms. Files write origins anywhere (5/24, 7/48),
// so a fixed unit such as the tables' twelfths cannot hold them all.
struct Fraction {
    long long num = 0;
    long long den = 1;

    bool operator==(const Fraction& other) const { return num == other.num && den == other.den; }
    bool operator<(const Fraction& other) const {
        return num != other.num ? num < other.num : den < other.den;
    }
};

// num/den reduced to lowest terms and modulo 1.
inline Fraction reducedFraction(long long num, long long den) {
    if (den < 0) num = -num, den = -den;
    num %= den;
    if (num < 0) num += den;
    const long long g = std::gcd(num, den);
    return Fraction{num / g, den / g};
}

inline Fraction operator+(const Fraction& a, const Fraction& b) {
    const long long g = std::gcd(a.den, b.den);
    return reducedFraction(a.num * (b.den / g) + b.num * (a.den / g), a.den / g * b.den);
}

// A space-group operation with an integer rotation (row-major, as in
// SeitzMatrix) and an exact translation.
struct ExactOperation {
    std::array<int, 9> rotation{};
    std::array<Fraction, 3> translation{};

    bool operator==(const ExactOperation& other) const {
        return rotation == other.rotation && translation == other.translation;
    }
    bool operator<(const ExactOperation& other) const {
        return rotation != other.rotation ? rotation < other.rotation : translation < other.translation;
    }
};

inline ExactOperation exactOf(const SeitzMatrix& s) {
    ExactOperation e;
    e.rotation = s.rotation;
    for (int i = 0; i < 3; ++i) e.translation[i] = reducedFraction(s.translation[i], 12);
    return e;
}

// a·b: apply b first, then a; translation modulo 1.
inline ExactOperation operator*(const ExactOperation& a, const ExactOperation& b) {
    ExactOperation product;
    product.rotation = multiply(a.rotation, b.rotation);
    for (int i = 0; i < 3; ++i) {
        Fraction t = a.translation[i];
        for (int j = 0; j < 3; ++j) {
            const int r = a.rotation[3 * i + j];
            if (r != 0) t = t + reducedFraction(r * b.translation[j].num, b.translation[j].den);
        }
        product.translation[i] = t;
    }
    return product;
}

inline SymmetryOperation symmetryOperationOf(const ExactOperation& e) {
    SymmetryOperation op;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) op.m[i][j] = static_cast<float>(e.rotation[3 * i + j]);
        op.m[i][3] = static_cast<float>(double(e.translation[i].num) / double(e.translation[i].den));
    }
    return op;
}
