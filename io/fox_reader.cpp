// FOX XML input, read element by element (expat): the same file pretty-printed
// or written on one line reads alike, and a file that is not well-formed XML
// (cut off, an element left open) is refused with the parser's reason and
// line instead of being read in part.
#include <expat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <istream>
#include <map>
#include <memory>
#include <optional>

#include "model/cell_check.h"
#include "io/input_file.h"
#include "io/occupancy.h"
#include "io/parse_float.h"
#include "io/quaternion_rotation.h"
#include "io/rhombohedral_axes.h"
#include "io/run_log.h"
#include "io/structure_reader.h"

namespace {

// Quaternions this close to unit length are normalised; farther ones are no rotation.
constexpr double kUnitTolerance = 1e-3;

struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;  // of Par elements only

    std::string attribute(const std::string& key) const {
        const auto found = attributes.find(key);
        return found == attributes.end() ? std::string() : found->second;
    }
};

// An atom until its element ends: attribute coordinates, or Par children.
struct PendingAtom {
    std::optional<float> coordinate[3];
    std::optional<float> occupancy;
};

// A molecule until its element ends: its atoms are placed then, so that the
// order of its children does not matter.
struct PendingMolecule {
    std::string name;
    float quaternion[4] = {1, 0, 0, 0};
    float position[3] = {0, 0, 0};
    std::string refusal;  // why its atoms cannot be placed
    std::vector<AtomSite> atoms;  // Cartesian, relative to the molecule, not yet turned
};

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

class FoxParser {
public:
    FoxParser(std::istream& in, ReadNotes& notes) : in_(in), notes_(notes) {}

    // Every crystal of the file, in file order, each with the problems found in it.
    std::vector<CifBlock> parseAll() {
        const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
            XML_ParserCreate(nullptr), &XML_ParserFree);
        if (!parser) {
            notes_.problems.push_back("out of memory for the XML parser; nothing read");
            return {};
        }
        parser_ = parser.get();
        resetCrystal();
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &FoxParser::onStart, &FoxParser::onEnd);
        XML_SetCharacterDataHandler(parser_, &FoxParser::onText);
        std::vector<char> buffer(1 << 16);
        bool finished = false;
        while (!finished) {
            in_.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const auto got = static_cast<int>(in_.gcount());
            finished = got == 0 || !in_;
            if (XML_Parse(parser_, buffer.data(), got, finished) != XML_STATUS_OK) {
                notes_.problems.push_back("not well-formed XML at line " +
                                          std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " +
                                          XML_ErrorString(XML_GetErrorCode(parser_)) + "; nothing read");
                return {};
            }
        }
        // Atoms outside any crystal element still make a structure, as they always did.
        if (inCrystal_ || !structure_.originalAtoms().empty()) finishCrystal();
        return std::move(crystals_);
    }

private:
    static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
        static_cast<FoxParser*>(self)->start(name, attributes);
    }
    static void XMLCALL onEnd(void* self, const XML_Char* name) { static_cast<FoxParser*>(self)->end(name); }
    static void XMLCALL onText(void* self, const XML_Char* text, int length) {
        auto& parser = *static_cast<FoxParser*>(self);
        // Only parameters carry text that is read; a bound keeps a huge text node harmless.
        if (!parser.stack_.empty() && parser.stack_.back().name == "Par" && parser.stack_.back().text.size() < 4096)
            parser.stack_.back().text.append(text, static_cast<std::size_t>(length));
    }

    std::string parentName() const { return stack_.size() >= 2 ? stack_[stack_.size() - 2].name : std::string(); }

    void start(const std::string& name, const XML_Char** attributes) {
        Element element{name, {}, {}};
        for (int k = 0; attributes[k] && attributes[k + 1]; k += 2) element.attributes[attributes[k]] = attributes[k + 1];
        stack_.push_back(std::move(element));
        const Element& e = stack_.back();
        if (name == "Crystal") {
            // Each crystal is a structure of its own: its atoms never join another's.
            if (inCrystal_ || !structure_.originalAtoms().empty()) finishCrystal();
            resetCrystal();
            inCrystal_ = true;
            crystalName_ = e.attribute("Name");
            spaceGroup_ = e.attribute("SpaceGroup");
            appendToLog("Space group: " + spaceGroup_);
        } else if (name == "Option" && parentName() == "Crystal" &&
                   e.attribute("Name") == "Use Dynamical Occupancy Correction") {
            const std::string choice = e.attribute("ChoiceName");
            structure_.setSharesOverlappingSites(choice.empty() ? e.attribute("Choice") != "0" : choice == "Yes");
        } else if (name == "Molecule") {
            molecule_ = PendingMolecule{e.attribute("Name"), {1, 0, 0, 0}, {0, 0, 0}, {}, {}};
        } else if (name == "Quaternion" && parentName() == "Molecule" && molecule_) {
            for (int k = 0; k < 4; ++k) molecule_->quaternion[k] = parseFloat(e.attribute("Q" + std::to_string(k)));
        } else if (name == "Atom") {
            atom_ = PendingAtom{};
            static const char* const names[3] = {"x", "y", "z"};
            for (int k = 0; k < 3; ++k)
                if (!e.attribute(names[k]).empty()) atom_.coordinate[k] = parseFloat(e.attribute(names[k]));
            if (!e.attribute("Occup").empty()) atom_.occupancy = parseFloat(e.attribute("Occup"));
        }
    }

    void end(const std::string& name) {
        if (stack_.empty()) return;
        const std::string parent = parentName();
        const Element element = std::move(stack_.back());
        if (name == "Par") parameter(element, parent);
        else if (name == "Atom") atom(element, parent);
        else if (name == "Molecule") placeMolecule();
        stack_.pop_back();
        if (name == "Crystal" && inCrystal_) finishCrystal();
    }

    void parameter(const Element& par, const std::string& parent) {
        const std::string key = par.attribute("Name");
        const float value = parseFloat(trimmed(par.text));
        static const char* const axes[3] = {"x", "y", "z"};
        if (parent == "Crystal") {
            static const char* const cellNames[5] = {"a", "b", "c", "alpha", "beta"};
            for (int k = 0; k < 5; ++k)
                if (key == cellNames[k]) cell_[k] = value;
            if (key == "gamma") setCell(value);
        } else if (parent == "Molecule" && molecule_) {
            for (int k = 0; k < 3; ++k)
                if (key == axes[k]) molecule_->position[k] = value;
        } else if (parent == "Atom") {
            for (int k = 0; k < 3; ++k)
                if (key == axes[k]) atom_.coordinate[k] = value;
            if (key == "Occup") atom_.occupancy = value;
        }
    }

    void setCell(float gamma) {
        if (cellSet_) {
            // Each repetition would add the whole group's operations once more.
            if (!repeatedCellNoted_) notes_.problems.push_back("repeated cell angle gamma ignored");
            repeatedCellNoted_ = true;
            return;
        }
        cell_[5] = gamma;
        structure_.setCell(cell_[0], cell_[1], cell_[2], cell_[3], cell_[4], cell_[5]);
        structure_.setSpaceGroup(onRhombohedralAxesIfCellIs(spaceGroup_, cell_));
        cellSet_ = true;
    }

    void atom(const Element& element, const std::string& parent) {
        const std::string label = element.attribute("Name");
        static const char* const names[3] = {"x", "y", "z"};
        float p[3];
        for (int k = 0; k < 3; ++k) {
            if (!atom_.coordinate[k]) {
                notes_.problems.push_back("atom " + label + " skipped: no " + names[k] + " coordinate");
                return;
            }
            p[k] = *atom_.coordinate[k];
            if (!std::isfinite(p[k])) {
                notes_.problems.push_back("atom " + label + " skipped: coordinate not a finite number");
                return;
            }
        }
        AtomSite site(p[0], p[1], p[2], label, element.attribute("ScattPow"));
        if (atom_.occupancy) {
            const std::optional<float> o = checkedOccupancy(label, *atom_.occupancy, notes_);
            if (!o) return;
            site.setOccupancy(*o);
        }
        // Molecule atoms are Cartesian, relative to the molecule: placed when it ends.
        if (parent == "Molecule" && molecule_) molecule_->atoms.push_back(site);
        else structure_.addAtom(site);  // a lone atom is written in fractional coordinates already
    }

    // Turns each atom by the molecule's orientation, converts it to fractional
    // coordinates and offsets it by the molecule's position.
    void placeMolecule() {
        if (!molecule_) return;
        PendingMolecule m = std::move(*molecule_);
        molecule_.reset();
        if (m.atoms.empty()) return;
        const std::string refusal = orientationProblem(m);
        if (!refusal.empty()) {
            notes_.problems.push_back("molecule " + m.name + " skipped (" + std::to_string(m.atoms.size()) +
                                      " atoms): " + refusal);
            return;
        }
        for (AtomSite& site : m.atoms) {
            float p[3] = {site.x(), site.y(), site.z()};
            rotateByQuaternion(p[0], p[1], p[2], m.quaternion[0], m.quaternion[1], m.quaternion[2], m.quaternion[3]);
            float fractional[3];
            structure_.cartesianToFrac(p[0], p[1], p[2], fractional);
            site.setXYZ(fractional[0] + m.position[0], fractional[1] + m.position[1], fractional[2] + m.position[2]);
            structure_.addAtom(site);
        }
    }

    // Normalises a quaternion of nearly unit length; "" when the molecule can be placed.
    static std::string orientationProblem(PendingMolecule& m) {
        double norm = 0;
        for (float q : m.quaternion) norm += double(q) * double(q);
        norm = std::sqrt(norm);
        if (!std::isfinite(norm)) return "its orientation quaternion is not a finite number";
        if (norm < 1e-6) return "its orientation quaternion has length 0";
        if (std::fabs(norm - 1) > kUnitTolerance)
            return "its orientation quaternion has length " + number(norm) + ", not 1: it would scale the molecule by " +
                   number(norm * norm);
        for (float& q : m.quaternion) q = static_cast<float>(double(q) / norm);
        for (float v : m.position)
            if (!std::isfinite(v)) return "its position is not a finite number";
        return "";
    }

    static std::string trimmed(const std::string& text) {
        const auto first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return "";
        return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    }

    void finishCrystal() {
        // A crystal without atoms is no structure; what was wrong in it stays with the file.
        if (structure_.originalAtoms().empty()) {
            resetCrystal();
            return;
        }
        const std::string cellProblem = describeInvalidCell(structure_);
        if (!cellProblem.empty()) notes_.problems.push_back(cellProblem);
        CifBlock crystal{crystalName_, std::move(structure_), ReadNotes{}};
        crystal.notes.opened = true;
        crystal.notes.problems.assign(notes_.problems.begin() + static_cast<std::ptrdiff_t>(firstProblem_),
                                      notes_.problems.end());
        notes_.problems.resize(firstProblem_);
        crystals_.push_back(std::move(crystal));
        resetCrystal();
    }

    void resetCrystal() {
        structure_ = CrystalStructure();
        spaceGroup_.clear();
        // FOX's default: a site its model describes twice is counted once.
        structure_.setSharesOverlappingSites(true);
        inCrystal_ = false;
        crystalName_.clear();
        firstProblem_ = notes_.problems.size();
        repeatedCellNoted_ = false;
        spaceGroup_.clear();
        std::fill(std::begin(cell_), std::end(cell_), 0.0f);
        molecule_.reset();
        cellSet_ = false;
    }

    std::istream& in_;
    ReadNotes& notes_;
    XML_Parser parser_ = nullptr;
    std::vector<Element> stack_;
    std::vector<CifBlock> crystals_;
    bool inCrystal_ = false;
    std::string crystalName_;
    std::size_t firstProblem_ = 0;
    CrystalStructure structure_;
    std::string spaceGroup_;
    float cell_[6] = {};
    std::optional<PendingMolecule> molecule_;
    PendingAtom atom_;
    bool cellSet_ = false;
    bool repeatedCellNoted_ = false;
};

}  // namespace

std::vector<CifBlock> StructureReader::readFoxCrystalsStream(std::istream& in, const std::string& path,
                                                             ReadNotes* notes) const {
    return readLoggedBlocks(&in, "starting readFoxXMLFile function: " + path, notes,
                            [](std::istream& stream, ReadNotes& n) { return FoxParser(stream, n).parseAll(); });
}

std::vector<CifBlock> StructureReader::readFoxCrystals(const std::string& path, ReadNotes* notes) const {
    return readLoggedBlocks(path, "starting readFoxXMLFile function: " + path, notes,
                            [](std::istream& stream, ReadNotes& n) { return FoxParser(stream, n).parseAll(); });
}

namespace {

// The first crystal alone, its notes joined by the file's and by a line for
// crystals it leaves out.
CrystalStructure firstCrystal(std::vector<CifBlock> crystals, ReadNotes* notes) {
    ReadNotes local;
    ReadNotes& n = notes ? *notes : local;
    if (crystals.empty()) return CrystalStructure();
    CifBlock& first = crystals.front();
    n.problems.insert(n.problems.end(), first.notes.problems.begin(), first.notes.problems.end());
    n.siteLines = first.notes.siteLines;
    n.refused = first.notes.refused;
    if (crystals.size() > 1)
        n.problems.push_back(std::to_string(crystals.size() - 1) + " more crystal" + (crystals.size() > 2 ? "s" : "") +
                             " in the file; load it as a list of structures to read them");
    return std::move(first.structure);
}

}  // namespace

CrystalStructure StructureReader::readFoxXMLStream(std::istream& in, const std::string& path, ReadNotes* notes) const {
    return firstCrystal(readFoxCrystalsStream(in, path, notes), notes);
}

CrystalStructure StructureReader::readFoxXMLFile(const std::string& path, ReadNotes* notes) const {
    return firstCrystal(readFoxCrystals(path, notes), notes);
}
