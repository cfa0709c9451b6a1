/*
 * Builds the crystal view frame: an OpenGL canvas that takes all the spare width, a fixed-width
 * scrolling legend beside it, and a one-field status bar showing what the canvas reports on
 * picking. Most calls pass straight to the canvas. The calls that change what the legend lists
 * (showing, hiding, colouring by element) rebuild the legend afterwards from the canvas's shown
 * structures. The frame's own state is a map from structure id to the name shown in the legend,
 * filled when the canvas accepts a structure and cleared when it is hidden.
 */
#include "view/draw_crystal_data.h"

#include <algorithm>

#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "model/cell_formula.h"
#include "view/test_gl_canvas.h"

namespace {

const char* const kHint =
    "Nothing shown yet: click a cell of the \"Show\" column in the data list to draw that structure here.";

// The legend has a fixed width, so what it lists never resizes the picture.
constexpr int kLegendWidth = 150;

// One legend row: a 12 px swatch and a label that is cut in the middle when too long for the fixed
// width. The tooltip keeps the full text.
void addEntry(wxWindow* parent, wxSizer* sizer, const wxColour& colour, const std::string& text) {
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    auto* swatch = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(12, 12));
    swatch->SetBackgroundColour(colour);
    line->Add(swatch, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    auto* label = new wxStaticText(parent, wxID_ANY, wxString::FromUTF8(text.c_str()), wxDefaultPosition,
                                   wxDefaultSize, wxST_ELLIPSIZE_MIDDLE);
    label->SetToolTip(wxString::FromUTF8(text.c_str()));
    line->Add(label, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
    sizer->Add(line, 0, wxEXPAND | wxTOP, 3);
}

void addHeading(wxWindow* parent, wxSizer* sizer, const char* text) {
    auto* heading = new wxStaticText(parent, wxID_ANY, text);
    heading->SetFont(heading->GetFont().Bold());
    sizer->Add(heading, 0, wxLEFT | wxTOP, 6);
}

}  // namespace

DrawCrystalData::DrawCrystalData(wxWindow* parent, const wxString& title, const wxPoint& position,
                                 const wxSize& size, long style)
    : wxFrame(parent, wxID_ANY, title, position, size, style, "frame") {
    CreateStatusBar(1);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    canvas = new TestGLCanvas(this);
    // Setting both the initial and the minimum size to kLegendWidth, with proportion 0 in the
    // sizer, holds the legend's width, so the canvas takes all extra width.
    auto* scrolled = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxSize(kLegendWidth, -1), wxVSCROLL);
    scrolled->SetScrollRate(0, 10);
    scrolled->SetMinSize(wxSize(kLegendWidth, -1));
    legend = scrolled;
    legend->SetSizer(new wxBoxSizer(wxVERTICAL));
    sizer->Add(canvas, 1, wxEXPAND);
    sizer->Add(legend, 0, wxEXPAND);
    SetSizer(sizer);
    // The canvas's pick report arrives as UTF-8 text and fills the single status field.
    canvas->setPickReport([this](const std::string& text) { SetStatusText(wxString::FromUTF8(text.c_str())); });
    // Built before showing, so the hint is there while nothing is shown.
    refreshLegend();
    Show(true);
}

void DrawCrystalData::refreshLegend() {
    wxSizer* sizer = legend->GetSizer();
    // Freeze and Thaw hide the rebuild. Clear(true) destroys the old rows' windows, not just their
    // sizer items.
    legend->Freeze();
    sizer->Clear(true);
    const auto& shown = canvas->shownStructures();
    if (shown.empty()) {
        auto* hint = new wxStaticText(legend, wxID_ANY, kHint);
        hint->Wrap(kLegendWidth - 16);
        sizer->Add(hint, 0, wxALL, 6);
    } else {
        addHeading(legend, sizer, "Structures");
    }
    for (const DisplayedStructure& s : shown) {
        const auto name = names.find(s.id());
        // Each entry shows the id, then the name after a space when one is known. Id 3 named
        // "a.cif" gives "3 a.cif"; with no name it gives "3".
        addEntry(legend, sizer, wxColour(s.colour.red, s.colour.green, s.colour.blue),
                 std::to_string(s.id()) + (name != names.end() && !name->second.empty() ? " " + name->second : ""));
    }
    if (canvas->colourByElement()) {
        // Elements are unique by symbol across all shown structures. std::map sorts them by
        // symbol, and emplace keeps the first colour met for each.
        std::map<std::string, wxColour> elements;
        for (const DisplayedStructure& s : shown)
            for (const AtomSite& atom : s.asymmetricAtoms())
                elements.emplace(elementSymbolOf(atom),
                                 wxColour(atom.element().red, atom.element().green, atom.element().blue));
        if (!elements.empty()) addHeading(legend, sizer, "Elements");
        for (const auto& [symbol, colour] : elements) addEntry(legend, sizer, colour, symbol);
    }
    legend->Thaw();
    // FitInside resizes the scrollable area to the new rows, so the scroll bar covers them.
    legend->FitInside();
    legend->Layout();
}

std::vector<std::string> DrawCrystalData::legendTexts() const {
    std::vector<std::string> texts;
    for (wxWindow* child : legend->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child)) texts.push_back(text->GetLabel().ToStdString(wxConvUTF8));
    return texts;
}

bool DrawCrystalData::showStructure(CrystalStructure loaded, RgbColour& colour, const std::string& name) {
    // The id is read before loaded is moved into the canvas. A refused structure leaves the names
    // and the legend unchanged.
    const int id = loaded.id();
    if (!canvas->showStructure(std::move(loaded), colour)) return false;
    names[id] = name;
    refreshLegend();
    return true;
}

void DrawCrystalData::hideStructure(int id) {
    canvas->hideStructure(id);
    // Erasing an id that is not in the map does nothing.
    names.erase(id);
    refreshLegend();
}

void DrawCrystalData::setActiveStructure(int id, bool flag) { canvas->setActiveStructure(id, flag); }

void DrawCrystalData::moveAsymmetricPart(int id, float dx, float dy, float dz) {
    canvas->moveAsymmetricPart(id, dx, dy, dz);
}

void DrawCrystalData::invertAsymmetricPart(int id) { canvas->invertAsymmetricPart(id); }

bool DrawCrystalData::shownColour(int id, RgbColour& colour) const {
    const DisplayedStructure* shown = canvas->findShown(id);
    // colour is written only when the structure is shown.
    if (shown) colour = shown->colour;
    return shown != nullptr;
}

void DrawCrystalData::setColourByElement(bool on) {
    canvas->setColourByElement(on);
    refreshLegend();
}

// No legend refresh, since bonds do not appear in the legend.
void DrawCrystalData::setBondsAcrossImages(bool on) { canvas->setBondsAcrossImages(on); }

void DrawCrystalData::fitToWindow() { canvas->fitToWindow(); }
