/*
 * Draws a core Plot on a wxWidgets device context and shows it in a frame with a scrolled canvas
 * and a Picture menu that saves it as SVG or PNG. paintPlot replays the plot's items in order,
 * rounding each coordinate to a pixel, and the same function paints both the window and the PNG
 * bitmap, so the two pictures match. The canvas keeps a reference to the frame's plot_, so setPlot
 * and zoomTo replace that member and refresh the canvas instead of building a new one. When a zoom
 * function is given, a left drag on the canvas calls zoomTo with the dragged span and a double
 * click calls it with 0, 0.
 */
#include "view/plot_window.h"

#include <algorithm>
#include <cmath>

#include <cstdio>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/display.h>
#include <wx/menu.h>

#include "io/atomic_file.h"
#include "view/svg_save_dialog.h"

namespace {

constexpr int ID_SAVE_PLOT = 300;
constexpr int ID_SAVE_PLOT_PNG = 301;

wxColour colourOf(Rgb rgb) { return wxColour(rgb.red, rgb.green, rgb.blue); }
// Rounds to the nearest int, with halves going away from zero (2.5 gives 3, -2.5 gives -3); NaN
// and infinite values become 0, so they never reach the DC.
int pixel(double v) { return static_cast<int>(std::lround(std::isfinite(v) ? v : 0.0)); }

class PlotCanvas : public wxScrolledWindow {
public:
    // Only a reference to the plot is kept, so the plot must outlive the canvas; PlotWindow passes
    // its own plot_ member.
    PlotCanvas(PlotWindow* parent, const Plot& plot, bool zoomable) : wxScrolledWindow(parent), plot_(plot) {
        SetBackgroundColour(*wxWHITE);
        // The virtual size is the picture's size, so scrollbars appear only when the picture is
        // larger than the window.
        SetVirtualSize(pixel(plot.width), pixel(plot.height));
        SetScrollRate(10, 10);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            // Shifts the DC origin by the scroll offset, so paintPlot can draw in picture
            // coordinates at any scroll position.
            DoPrepareDC(dc);
            paintPlot(dc, plot_);
        });
        if (!zoomable) return;
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
            dragFrom_ = CalcUnscrolledPosition(event.GetPosition()).x;
            event.Skip();
        });
        Bind(wxEVT_LEFT_UP, [this, parent](wxMouseEvent& event) {
            const int to = CalcUnscrolledPosition(event.GetPosition()).x;
            // A release within 4 pixels of the press is not a drag. For example, a press at x 100
            // and a release at 103 does nothing, while a release at 50 calls zoomTo(50, 100),
            // because the ends are put in order first.
            if (dragFrom_ >= 0 && std::abs(to - dragFrom_) > 4) parent->zoomTo(std::min(dragFrom_, to), std::max(dragFrom_, to));
            dragFrom_ = -1;
        });
        Bind(wxEVT_LEFT_DCLICK, [parent](wxMouseEvent&) { parent->zoomTo(0, 0); });
    }
    // A click (not a drag) at a picture point, for windows that answer it.
    void onClick(std::function<void(double, double)> handler) {
        // Adds a further left-release handler that reports the unscrolled picture point of every
        // release and then skips the event; it does not check how far the mouse moved.
        Bind(wxEVT_LEFT_UP, [this, handler](wxMouseEvent& event) {
            const wxPoint at = CalcUnscrolledPosition(event.GetPosition());
            handler(at.x, at.y);
            event.Skip();
        });
    }

private:
    const Plot& plot_;
    int dragFrom_ = -1;
};

}  // namespace

void paintPlot(wxDC& dc, const Plot& plot) {
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxBLACK);
    // Items are drawn in list order, so a later item covers an earlier one.
    for (const auto& item : plot.items) {
        if (const auto* l = std::get_if<PlotLine>(&item)) {
            // Pen widths, box sides and image sides are at least one pixel, so very thin items
            // stay visible.
            dc.SetPen(wxPen(colourOf(l->colour), std::max(1, pixel(l->width))));
            dc.DrawLine(pixel(l->x1), pixel(l->y1), pixel(l->x2), pixel(l->y2));
        } else if (const auto* b = std::get_if<PlotBox>(&item)) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(colourOf(b->fill)));
            dc.DrawRectangle(pixel(b->x), pixel(b->y), std::max(1, pixel(b->width)), std::max(1, pixel(b->height)));
        } else if (const auto* t = std::get_if<PlotText>(&item)) {
            // The item's size is scaled by 0.75 and kept at 6 or more: size 12 gives 9, size 4
            // gives 6.
            wxFont font(wxFontInfo(std::max(6, pixel(t->size * 0.75))));
            dc.SetFont(font);
            const wxString text = wxString::FromUTF8(t->text.c_str());
            const wxSize extent = dc.GetTextExtent(text);
            // How far the text moves back along its run: 0 for Start, the full width for End, half
            // the width otherwise. Text 40 pixels wide and centred at x 100 starts at 80.
            const double shift = t->anchor == PlotText::Anchor::Start ? 0
                                 : t->anchor == PlotText::Anchor::End ? extent.x
                                                                      : extent.x / 2.0;
            // The plot places text by its baseline; the DC by its top-left corner.
            if (t->vertical) dc.DrawRotatedText(text, pixel(t->x - extent.y * 0.8), pixel(t->y + shift), 90);
            else dc.DrawText(text, pixel(t->x - shift), pixel(t->y - extent.y * 0.8));
        } else if (const auto* path = std::get_if<PlotPath>(&item)) {
            dc.SetPen(wxPen(colourOf(path->colour), std::max(1, pixel(path->width))));
            std::vector<wxPoint> points;
            for (const auto& [x, y] : path->points) points.emplace_back(pixel(x), pixel(y));
            // DrawLines needs at least two points; a path with fewer draws nothing.
            if (points.size() > 1) dc.DrawLines(static_cast<int>(points.size()), points.data());
        } else if (const auto* image = std::get_if<PlotImage>(&item)) {
            // The indices are read row after row; each one picks a palette colour, which is
            // written as three bytes into the image data.
            wxImage raster(static_cast<int>(image->columns), static_cast<int>(image->rows));
            unsigned char* rgb = raster.GetData();
            for (std::size_t k = 0; k < image->indices.size(); ++k) {
                const Rgb& c = image->palette[image->indices[k]];
                rgb[3 * k] = c.red;
                rgb[3 * k + 1] = c.green;
                rgb[3 * k + 2] = c.blue;
            }
            const int w = std::max(1, pixel(image->width)), h = std::max(1, pixel(image->height));
            // Nearest-neighbour scaling keeps each raster cell a sharp block when it is enlarged.
            dc.DrawBitmap(wxBitmap(raster.Scale(w, h, wxIMAGE_QUALITY_NEAREST)), pixel(image->x), pixel(image->y));
        }
    }
}

PlotWindow::PlotWindow(wxWindow* parent, const wxString& title, Plot plot, Zoom zoom)
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "plot"),
      plot_(std::move(plot)),
      title_(title.ToStdString(wxConvUTF8)),
      zoom_(std::move(zoom)) {
    auto* menu = new wxMenu;
    menu->Append(ID_SAVE_PLOT, "Save as &SVG...", "Save this picture as an SVG file.");
    menu->Append(ID_SAVE_PLOT_PNG, "Save as &PNG...", "Save this picture as a PNG image.");
    auto* bar = new wxMenuBar;
    bar->Append(menu, "&Picture");
    SetMenuBar(bar);
    Bind(wxEVT_MENU, &PlotWindow::OnSave, this, ID_SAVE_PLOT);
    Bind(wxEVT_MENU, &PlotWindow::OnSavePng, this, ID_SAVE_PLOT_PNG);
    // The canvas handles drags and double clicks only when a zoom function was given.
    canvas_ = new PlotCanvas(this, plot_, static_cast<bool>(zoom_));
    const wxRect screen = wxDisplay(0u).GetClientArea();
    // Sets the client size to the picture plus 20 pixels, but no larger than display 0's client
    // area less 40 and 80. A 1000x900 plot on a 1280x800 area gives 1020x720, and the rest is
    // scrolled.
    SetClientSize(std::min(pixel(plot_.width) + 20, screen.width - 40),
                  std::min(pixel(plot_.height) + 20, screen.height - 80));
    Show(true);
}

std::string PlotWindow::saveSvg(const std::string& path) const { return writeFileAtomically(path, plotSvg(plot_, title_)); }

// Paints onto a white 24-bit bitmap of the plot's size, at least 1x1. The DC's scope ends before
// the bitmap is converted, so the bitmap is no longer selected into it.
std::string PlotWindow::savePng(const std::string& path) const {
    wxBitmap bitmap(std::max(1, pixel(plot_.width)), std::max(1, pixel(plot_.height)), 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        paintPlot(dc, plot_);
    }
    // Saved beside the name, then renamed: never half a file under it.
    const std::string temporary = path + ".part.png";
    // Registers the PNG handler only when it is first needed.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    if (!bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(temporary.c_str()), wxBITMAP_TYPE_PNG)) {
        std::remove(temporary.c_str());
        return path + ": cannot be written";
    }
    // If the rename fails, the temporary file is removed and the same reason is returned; an empty
    // string means success.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return path + ": cannot be written";
    }
    return std::string();
}

// The canvas already refers to plot_, so only its virtual size and a repaint need updating.
void PlotWindow::setPlot(Plot plot) {
    plot_ = std::move(plot);
    canvas_->SetVirtualSize(pixel(plot_.width), pixel(plot_.height));
    canvas_->Refresh();
}

void PlotWindow::setClickHandler(std::function<void(double, double)> handler) {
    static_cast<PlotCanvas*>(canvas_)->onClick(std::move(handler));
}

// Replaces plot_ with what the zoom function returns for the span; without a zoom function it does
// nothing.
void PlotWindow::zoomTo(double fromX, double toX) {
    if (!zoom_) return;
    plot_ = zoom_(fromX, toX);
    canvas_->Refresh();
}

void PlotWindow::OnSavePng(wxCommandEvent&) {
    wxFileDialog dialog(this, "Save picture as PNG", wxEmptyString, "picture.png", "PNG images (*.png)|*.png",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    // The chosen path is passed on as UTF-8, and any reason returned is shown in an error box.
    const std::string failed = savePng(dialog.GetPath().ToStdString(wxConvUTF8));
    if (!failed.empty()) wxMessageBox(wxString::FromUTF8(failed.c_str()), "Save picture", wxOK | wxICON_ERROR, this);
}

void PlotWindow::OnSave(wxCommandEvent&) {
    saveSvgFromDialog(this, "Save picture", "picture.svg", [this](const std::string& path) { return saveSvg(path); });
}
