#pragma once

#include <string>

#include <wx/frame.h>
#include <wx/scrolwin.h>

#include "plot/plot.h"

class wxDC;

// Replays a core plot (lines, boxes, text) on a device context.
void paintPlot(wxDC& dc, const Plot& plot);

// A window showing one core plot, scrolled when it is larger than the screen,
// with a menu to save it as SVG.
class PlotWindow : public wxFrame {
public:
    PlotWindow(wxWindow* parent, const wxString& title, Plot plot);
    const Plot& plot() const { return plot_; }
    // Writes the plot's SVG.
    std::string saveSvg(const std::string& path) const;  // "" when saved, else the reason

private:
    void OnSave(wxCommandEvent& event);

    Plot plot_;
    std::string title_;
};
