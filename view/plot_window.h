#pragma once

#include <functional>
#include <string>

#include <wx/frame.h>
#include <wx/scrolwin.h>

#include "plot/plot.h"

class wxDC;

// Replays a core plot (lines, boxes, text) on a device context.
void paintPlot(wxDC& dc, const Plot& plot);

// A window showing one core plot, scrolled when it is larger than the screen,
// with a menu to save it as SVG.
// With `zoom`, dragging across the picture asks it for the plot of the
// dragged horizontal span (two x in picture pixels); a double click asks for
// the whole (both 0).
class PlotWindow : public wxFrame {
public:
    using Zoom = std::function<Plot(double fromX, double toX)>;
    PlotWindow(wxWindow* parent, const wxString& title, Plot plot, Zoom zoom = nullptr);
    const Plot& plot() const { return plot_; }
    // Writes the plot's SVG, or its picture as PNG.
    std::string saveSvg(const std::string& path) const;  // "" when saved, else the reason
    std::string savePng(const std::string& path) const;
    // Shows another plot in its place (the same picture redrawn another way).
    void setPlot(Plot plot);
    // Called with the picture point of every left click.
    void setClickHandler(std::function<void(double, double)> handler);
    // What a drag across [fromX, toX] does (0, 0: back to the whole).
    void zoomTo(double fromX, double toX);

private:
    void OnSave(wxCommandEvent& event);
    void OnSavePng(wxCommandEvent& event);

    Plot plot_;
    std::string title_;
    Zoom zoom_;
    wxWindow* canvas_ = nullptr;
};
