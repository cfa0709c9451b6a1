/*
 * Computes a content hash of a structure by feeding its cell, its symmetry operations and its
 * atoms into two 64-bit streams, then printing both as 32 hexadecimal digits. Operations and atoms
 * are each sorted before hashing, so listing order does not change the result. Each list is
 * prefixed by its count, which keeps the boundary between the two lists fixed.
 */
#include "store/structure_hash.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "model/cell_formula.h"

namespace {

// Two 64-bit FNV-1a streams with different starts, each finished by a
// splitmix64 step: 128 bits, so that 10^7 structures meet by chance with a
// probability near 10^-25.
class Hash128 {
public:
    // Every byte goes into both streams; b_ also folds its high bits down after each multiply, so
    // the two streams differ in more than their start.
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            a_ = (a_ ^ bytes[i]) * 0x100000001b3ULL;
            b_ = (b_ ^ bytes[i]) * 0x100000001b3ULL;
            b_ ^= b_ >> 29;
        }
    }
    void add(float v) {
        // One bit pattern for 0 and -0.
        if (v == 0) v = 0;
        // The float's bit pattern is hashed, so two values hash alike only when they are
        // bit-identical after the zero rule.
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        add(&bits, sizeof bits);
    }
    // 33 bytes: two 16-digit halves and the terminating NUL.
    std::string hex() const {
        char text[33];
        std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(finish(a_)),
                      static_cast<unsigned long long>(finish(b_)));
        return text;
    }

private:
    static std::uint64_t finish(std::uint64_t z) {
        z += 0x9e3779b97f4a7c15ULL;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint64_t a_ = 0xcbf29ce484222325ULL, b_ = 0x84222325cbf29ce4ULL;
};

}  // namespace

std::string structureHash(const CrystalStructure& structure) {
    Hash128 hash;
    for (float v : {structure.a(), structure.b(), structure.c(), structure.alpha(), structure.beta(), structure.gamma()})
        hash.add(v);
    // Each operation's 3×4 matrix is flattened row by row into 12 floats and sorted
    // lexicographically, so only the set counts, not its order.
    std::vector<std::array<float, 12>> operations;
    for (const SymmetryOperation& op : structure.symmetryOperations()) {
        std::array<float, 12> entries;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) entries[static_cast<std::size_t>(4 * r + c)] = op.m[r][c];
        operations.push_back(entries);
    }
    std::sort(operations.begin(), operations.end());
    const std::uint64_t operationCount = operations.size();
    // The count fixes where operations end and atoms begin, so the same floats split differently
    // between the lists hash differently.
    hash.add(&operationCount, sizeof operationCount);
    for (const auto& op : operations)
        for (float v : op) hash.add(v);
    struct Atom {
        std::string element;
        std::array<float, 4> values;
        bool operator<(const Atom& o) const { return element != o.element ? element < o.element : values < o.values; }
    };
    std::vector<Atom> atoms;
    for (const AtomSite& site : structure.originalAtoms())
        atoms.push_back({elementSymbolOf(site), {site.x(), site.y(), site.z(), site.occupancy()}});
    // Atoms are ordered by element, then by x, y, z and occupancy.
    std::sort(atoms.begin(), atoms.end());
    const std::uint64_t atomCount = atoms.size();
    hash.add(&atomCount, sizeof atomCount);
    for (const Atom& atom : atoms) {
        // The terminating NUL is hashed too, so an element name cannot run into the coordinate
        // bytes that follow it.
        hash.add(atom.element.c_str(), atom.element.size() + 1);
        for (float v : atom.values) hash.add(v);
    }
    return hash.hex();
}
