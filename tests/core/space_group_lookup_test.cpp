// Free-text space-group symbols to table rows.
#include <gtest/gtest.h>

#include <string>

#include "symmetry/schoenflies_symbol.h"
#include "symmetry/setting_extension.h"
#include "symmetry/space_group_lookup.h"

namespace {

// One expected lookup: the text given to findSpaceGroupSetting, the row number it should reach,
// and the extension string that row should carry, where "" means the row's extension is empty.
struct LookupCase {
    const char* text;
    int number;  // 0: not found
    const char* extension;
};

// Turns a lookup result into one comparable string, "number 'extension'" or "not found", so a
// failure shows both fields together; for example row 14 with extension b1 becomes "14 'b1'".
std::string describe(const SpaceGroupSetting* row) {
    return row ? std::to_string(row->number) + " '" + std::string(row->extension) + "'" : "not found";
}

}  // namespace

TEST(SpaceGroupLookup, ResolvesTheUsualSpellings) {
    // The cases show what the lookup accepts. Letter case is ignored ("p21/c"). A bare number
    // gives that group's default setting ("14" gives b1). Bars may be written -, as a trailing -
    // or as B ("PB1" is group 2). Screw subscripts may be in parentheses. An explicit extension
    // must agree with the setting the symbol names, so "Pbnm:cab" is found but "Pnma:cab" is not.
    // "62:abc" reaches the row whose extension is empty.
    const LookupCase cases[] = {
        // monoclinic: short forms, full forms, other cells and unique axes
        {"P21/c", 14, "b1"}, {"P 1 21/c 1", 14, "b1"}, {"p21/c", 14, "b1"}, {"14", 14, "b1"},
        {"C2h^5", 14, "b1"}, {"P21/n", 14, "b2"}, {"P 21/n", 14, "b2"}, {"P21/a", 14, "b3"},
        {"P21/b", 14, "c3"}, {"P 1 1 21/b", 14, "c3"}, {"P2/b", 13, "c3"}, {"P_21/c", 14, "b1"},
        {"C2/c", 15, "b1"}, {"C 2/c", 15, "b1"}, {"C2/c:b2", 15, "b2"}, {"C2/c:-b1", 15, "-b1"},
        {"Cc", 9, "b1"}, {"P 2 1 1", 3, "a"}, {"P21c", 4, "c"}, {"P21/c:c1", 14, "c1"},
        // screw axes with their subscript in parentheses, as older refinement programs write them
        {"P2(1)/c", 14, "b1"}, {"P2(1)2(1)2(1)", 19, ""}, {"P 2(1)/n", 14, "b2"}, {"P 6(3)/m m c", 194, ""},
        {"P4(2)/mnm", 136, ""}, {"P2(1", 0, ""}, {"P2(x)/c", 0, ""},
        // triclinic and bars
        {"P1", 1, ""}, {"P-1", 2, ""}, {"P1-", 2, ""}, {"PB1", 2, ""}, {"P3b1m", 162, ""},
        // orthorhombic axis permutations
        {"Pnma", 62, ""}, {"62", 62, ""}, {"Pbnm", 62, "cab"}, {"Pbnm:cab", 62, "cab"},
        {"62:cab", 62, "cab"}, {"62:abc", 62, ""}, {"Pnma:cab", 0, ""},
        // origin choices
        {"Fd-3m", 227, "1"}, {"Fd3m", 227, "1"}, {"227", 227, "1"}, {"Fd-3m:2", 227, "2"},
        {"I41/amd", 141, "1"}, {"I 41/a m d S", 141, "1"}, {"I41/amd:2", 141, "2"}, {"I41/amdZ", 141, "2"},
        {"Ia3d", 230, ""}, {"Fd-3m S", 227, "1"}, {"Fd-3m:1S", 0, ""},
        // rhombohedral bases
        {"R-3m", 166, "H"}, {"R-3mH", 166, "H"}, {"R-3m:R", 166, "R"}, {"R-3mR", 166, "R"},
        {"166:R", 166, "R"}, {"R3", 146, "H"},
        // hexagonal
        {"P63/mmc", 194, ""}, {"P6_3/mmc", 194, ""}, {"D6h^4", 194, ""},
        // Schoenflies separators
        {"c2h-5", 14, "b1"}, {"C2H.5", 14, "b1"}, {"C2h5", 0, ""}, {"Oh^10", 230, ""},
        // failures
        {"", 0, ""}, {"   ", 0, ""}, {"0", 0, ""}, {"231", 0, ""}, {"xyz", 0, ""}, {"P 21/c:12", 0, ""},
        {"'P 21/c'", 0, ""}, {"\"P 21/c\"", 0, ""}, {"P21/c:abcdef", 0, ""},
        {"P21/cP21/cP21/cP21/cP", 0, ""},  // 21 characters
        {"Fd-3m:2S", 0, ""},               // origin 2 and suffix origin 1 disagree
        {"Fd-3mH", 0, ""},                 // origin choice group with a basis
        {"12a", 0, ""},
    };
    // Every case is checked with EXPECT rather than ASSERT, and the input goes into the message,
    // so one failing spelling does not hide the rest.
    for (const LookupCase& c : cases) {
        // A null pointer means no row; describe turns it into "not found" to match a number of 0.
        const SpaceGroupSetting* row = findSpaceGroupSetting(c.text);
        const std::string expected =
            c.number ? std::to_string(c.number) + " '" + c.extension + "'" : std::string("not found");
        EXPECT_EQ(describe(row), expected) << "input «" << c.text << "»";
    }
}

// The lookups return row pointers, so equal pointers mean both spellings reached the same table
// entry and not just an equal number.
TEST(SpaceGroupLookup, NameLengthLimitCountsKeptCharactersOnly) {
    // 20 kept characters are allowed; blanks and underscores do not count.
    EXPECT_EQ(findSpaceGroupSetting("P_1_21/c_1          "), findSpaceGroupSetting("P21/c"));
    // Blanks inside the extension after the colon are dropped too, so "  b 2  " reads as b2.
    EXPECT_EQ(findSpaceGroupSetting("C2/c:  b 2  "), findSpaceGroupSetting("C2/c:b2"));
}

// parseExtension splits an extension into origin choice, cell choice, rhombohedral basis and axis
// code, leaving unused fields 0. Traced: "b1" sets axis b and both origin and cell to '1'. A lone
// "3" or "c3" sets only the cell. S and z set origin 1 and 2. H and r set the basis, stored in
// upper case. Permutations map to signed codes, as "bac" to "ba-c". A doubled letter means the
// negative axis ("bb" to "-b", "BC" to "-c").
TEST(SettingExtension, ParsesCodeCharactersAndAxisCodes) {
    struct Case {
        const char* text;
        bool ok;
        char origin, cell, basis;
        const char* axis;
    } cases[] = {
        {"", true, 0, 0, 0, ""},        {"b1", true, '1', '1', 0, "b"},  {"1cab", true, '1', '1', 0, "cab"},
        {"-b2", true, '2', '2', 0, "-b"}, {"3", true, 0, '3', 0, ""},     {"c3", true, 0, '3', 0, "c"},
        {"S", true, '1', 0, 0, ""},     {"z", true, '2', 0, 0, ""},       {"H", true, 0, 0, 'H', ""},
        {"r", true, 0, 0, 'R', ""},     {"bac", true, 0, 0, 0, "ba-c"},   {"cba", true, 0, 0, 0, "-cba"},
        {"bb", true, 0, 0, 0, "-b"},    {"BC", true, 0, 0, 0, "-c"},      {"2ba-c", true, '2', '2', 0, "ba-c"},
        {"12", false, 0, 0, 0, ""},     {"b1x", false, 0, 0, 0, ""},      {"x", false, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        ExtensionInfo info;
        // ASSERT ends the test at the first case whose success flag is wrong, so fields are
        // compared only for the cases that parse.
        ASSERT_EQ(parseExtension(c.text, info), c.ok) << c.text;
        // For failing inputs only the returned flag is checked; what info holds after a failure is
        // not tested.
        if (!c.ok) continue;
        EXPECT_EQ(info.originChoice, c.origin) << c.text;
        EXPECT_EQ(info.cellChoice, c.cell) << c.text;
        EXPECT_EQ(info.basisChoice, c.basis) << c.text;
        EXPECT_EQ(info.axisCode, c.axis) << c.text;
    }
}

// Symbols are written as point-group class, a caret, then the group's index within that class; for
// example 14 is the fifth group of class C2h and 194 the fourth of D6h.
TEST(SchoenfliesSymbol, NumbersFollowTheClassOrder) {
    EXPECT_EQ(schoenfliesSymbol(1), "C1^1");
    EXPECT_EQ(schoenfliesSymbol(14), "C2h^5");
    EXPECT_EQ(schoenfliesSymbol(62), "D2h^16");
    EXPECT_EQ(schoenfliesSymbol(194), "D6h^4");
    EXPECT_EQ(schoenfliesSymbol(230), "Oh^10");
    // The round trip over all 230 numbers checks that each symbol is distinct and parses back to
    // its own number.
    for (int n = 1; n <= 230; ++n) EXPECT_EQ(findSchoenfliesNumber(schoenfliesSymbol(n)), n);
    // -1 means no match: the caret is required between class and index, and an index must follow
    // it.
    EXPECT_EQ(findSchoenfliesNumber("C2h5"), -1);
    EXPECT_EQ(findSchoenfliesNumber("C2h^"), -1);
}

TEST(SpaceGroupLabel, ThreeReadings) {
    // The label matches the underscore-separated name once underscores are dropped, with the bar
    // written as B before the digit or as a trailing -.
    EXPECT_TRUE(matchSpaceGroupLabel(2, "P_-1", "PB1"));
    EXPECT_TRUE(matchSpaceGroupLabel(2, "P_-1", "P1-"));
    EXPECT_TRUE(matchSpaceGroupLabel(162, "P_-3_1_m", "P3b1m"));
    EXPECT_TRUE(matchSpaceGroupLabel(227, "F_d_-3_m", "Fd3m"));
    EXPECT_FALSE(matchSpaceGroupLabel(162, "P_-3_1_m", "P31m"));  // bar dropped only for cubic groups
    // Case is ignored on both sides, and a name holding "=" lists more than one spelling to
    // compare against.
    EXPECT_TRUE(matchSpaceGroupLabel(14, "P_21/c = P_1_21/c_1", "p21/C"));
    EXPECT_FALSE(matchSpaceGroupLabel(14, "P_21/c", "P21/c1"));  // the name must end with the label
}

TEST(SpaceGroupLabel, ExpandsShortMonoclinicSymbols) {
    // The short symbol is placed in the position of the unique axis, with 1 in the other two: for
    // unique axis b, P21/n becomes P121/n1.
    EXPECT_EQ(expandMonoclinicSymbol('b', "P21/n"), "P121/n1");
    EXPECT_EQ(expandMonoclinicSymbol('c', "P21/b"), "P1121/b");
    EXPECT_EQ(expandMonoclinicSymbol('a', "P21/b"), "P21/b11");
    // '-' is expanded like unique axis b, as Cc becomes C1c1.
    EXPECT_EQ(expandMonoclinicSymbol('-', "Cc"), "C1c1");
}

// The 2016 names with the double glide "e", and "H" for the hexagonal axes of
// a rhombohedral group, name the rows of their older spellings.
TEST(SpaceGroupLookup, ModernNames) {
    // Pairs of spellings that must reach one row: the name using e or H, and the older name using
    // a glide letter or R with :H.
    const struct {
        const char* modern;
        const char* older;
    } cases[] = {{"Cmce", "Cmca"}, {"C m c e", "C m c a"}, {"Cmme", "Cmma"}, {"Aem2", "Abm2"}, {"Aea2", "Aba2"},
                 {"Ccce", "Ccca"}, {"Ccce:2", "Ccca:2"},  {"H-3", "R-3:H"}, {"H 3 2", "R 3 2:H"}, {"H-3c", "R-3c:H"}};
    for (const auto& c : cases) {
        const SpaceGroupSetting* modern = findSpaceGroupSetting(c.modern);
        // ASSERT first so that two null results cannot pass the equality check below as the same
        // row.
        ASSERT_NE(modern, nullptr) << c.modern;
        EXPECT_EQ(modern, findSpaceGroupSetting(c.older)) << c.modern;
    }
    // "e" stands for a glide only where a group has one: no other group is found through it.
    for (const char* text : {"Pmme", "Fe", "He", "H 4"}) EXPECT_EQ(findSpaceGroupSetting(text), nullptr) << text;
}
