#pragma once

#include <string>
#include <vector>

// The element symbol a CIF type symbol stands for: the symbol itself when the
// element table knows it ("Fe", "HB"), else its leading letters without an
// oxidation state or other suffix ("O2-" is O, "Fe3+" is Fe, "SI4+" is Si).
// Text without a leading letter is returned unchanged.
std::string elementSymbolFromType(const std::string& typeSymbol);

// The element a site label names: its leading capital and an optional
// lower-case letter, when that is an element ("Ca1" is Ca, "C(11)" is C,
// "O2" is O, "Ow1" is O). Empty when the label starts with no capital.
std::string elementSymbolFromLabel(const std::string& label);

// Whether a label names its element plainly: the symbol found above followed
// by no further letter ("O1", "Cl2", "C1A"). "Wat1" (W), "OW1" (O) and "CA1"
// (C) are guesses the user should hear about.
bool labelNamesElementPlainly(const std::string& label);

// One sentence for the labels whose elements were guessed, grouped by element
// in order of appearance: "labels Wat1, Wat2 read as W (tungsten); add
// _atom_site_type_symbol to say otherwise" (`advice` is the part after the
// semicolon). Empty when there are none.
struct GuessedElement {
    std::string label, symbol;
};
std::string guessedElementsNote(const std::vector<GuessedElement>& guesses, const std::string& advice);
