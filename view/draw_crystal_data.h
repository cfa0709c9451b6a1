#pragma once

#include <map>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/scrolwin.h>

#include "scene/colour_slots.h"
#include "model/crystal_structure.h"

class TestGLCanvas;

// The crystal view: a frame without a close box around the OpenGL canvas,
// with a legend beside it (the shown structures in their colours, and the
// elements when atoms are coloured by element; a hint while nothing is shown)
// and a status bar for picked atoms. It lives as long as the main frame,
// which talks to the canvas only through it.
class DrawCrystalData : public wxFrame {
public:
    DrawCrystalData(wxWindow* parent, const wxString& title, const wxPoint& position, const wxSize& size,
                    long style);

    // `name` (the file, or file:block) labels the structure in the legend.
    bool showStructure(CrystalStructure loaded, RgbColour& colour, const std::string& name = std::string());
    void hideStructure(int id);
    void setActiveStructure(int id, bool flag);
    void moveAsymmetricPart(int id, float dx, float dy, float dz);
    void invertAsymmetricPart(int id);
    // Whether structure `id` is shown, and in which colour.
    bool shownColour(int id, RgbColour& colour) const;

    void setColourByElement(bool on);
    void setBondsAcrossImages(bool on);
    void fitToWindow();

    // The legend's texts, top to bottom, left to right.
    std::vector<std::string> legendTexts() const;

    TestGLCanvas* glCanvas() const { return canvas; }

private:
    void refreshLegend();

    TestGLCanvas* canvas = nullptr;
    wxScrolledWindow* legend = nullptr;
    std::map<int, std::string> names;
};
