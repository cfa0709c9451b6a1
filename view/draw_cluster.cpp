/*
 * Shows the hierarchical clustering of a similarity matrix as a dendrogram in a frame whose
 * scrolled canvas redraws it from a fresh core layout at every paint, pointer move and click. The
 * constructor builds the menu and binds the canvas events. It then clusters the matrix once and
 * keeps the merges. Every later query (painting, tooltips, merge hit tests, heat-map order) lays
 * the diagram out again from that stored clustering and the canvas's current client size, so no
 * layout is cached. Clicks on merge bars and heat-map cells report a pair of structures through
 * the pair handler, which may be unset.
 */
#include "view/draw_cluster.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/menu.h>

#include "io/atomic_file.h"
#include "plot/dendrogram_layout.h"
#include "plot/heat_map.h"
#include "plot/leaf_order.h"
#include "plot/named_dendrogram.h"
#include "view/plot_window.h"
#include "view/svg_save_dialog.h"

namespace {

wxColour colourOf(Rgb rgb) { return wxColour(rgb.red, rgb.green, rgb.blue); }

// Replays the core's layout items on a device context.
struct ItemPainter {
    // Borrowed for one drawDiagram call, during which the device context exists.
    wxDC& dc;

    // Each overload matches one alternative of LayoutItem, and std::visit in drawDiagram picks it.
    // A new alternative therefore needs an overload here, or the visit will not compile.
    void operator()(const LayoutRect& r) const {
        dc.SetPen(wxPen(*wxBLACK, r.penWidth));
        dc.SetBrush(wxBrush(colourOf(r.fill), wxBRUSHSTYLE_SOLID));
        dc.DrawRectangle(r.left, r.top, r.width, r.height);
    }
    void operator()(const LayoutLine& l) const {
        dc.SetPen(wxPen(*wxBLACK, l.penWidth));
        dc.DrawLine(l.x1, l.y1, l.x2, l.y2);
    }
    // Text keeps the font, colour and transparent background that drawDiagram sets before the
    // visit; layout strings are taken as UTF-8.
    void operator()(const LayoutText& t) const { dc.DrawText(wxString::FromUTF8(t.text.c_str()), t.x, t.y); }
};

}  // namespace

namespace {
// Local command ids of the Diagram menu. setNamesShown looks ID_SHOW_NAMES up again to tick the
// Names item.
constexpr int ID_SAVE_DIAGRAM = 310, ID_SHOW_HEAT_MAP = 311, ID_SHOW_NAMES = 312;
}  // namespace

DrawCluster::DrawCluster(wxWindow* parent, const wxString& windowTitle, const wxPoint& position, const wxSize& size,
                         const SimilarityMatrix& similarity, std::vector<std::string> structureNames)
    : wxFrame(parent, wxID_ANY, windowTitle, position, size, wxDEFAULT_FRAME_STYLE, "frame"),
      matrix(similarity),
      names(std::move(structureNames)),
      title(windowTitle.ToStdString(wxConvUTF8)) {
    // Pads the names with decimal ids so that every structure index below matrix.size() has a
    // label. With 5 structures and 3 names, indices 3 and 4 get "3" and "4". Names beyond the
    // matrix size are kept.
    for (std::size_t i = names.size(); i < matrix.size(); ++i) names.push_back(std::to_string(i));
    auto* menu = new wxMenu;
    menu->Append(ID_SAVE_DIAGRAM, "Save diagram as &SVG...", "Save the diagram, every structure named, as SVG.");
    menu->Append(ID_SHOW_HEAT_MAP, "Show &heat map", "The matrix as coloured cells in the diagram's order.");
    menu->AppendCheckItem(ID_SHOW_NAMES, "&Names", "Label the rows with the structures' names instead of their ids.");
    auto* bar = new wxMenuBar;
    bar->Append(menu, "&Diagram");
    SetMenuBar(bar);
    Bind(wxEVT_MENU, &DrawCluster::OnSaveDiagram, this, ID_SAVE_DIAGRAM);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { showHeatMap(); }, ID_SHOW_HEAT_MAP);
    // The item's tick state drives setNamesShown, which ticks the item itself too, so direct calls
    // stay in step with the menu.
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) { setNamesShown(event.IsChecked()); }, ID_SHOW_NAMES);
    // The diagram paints on a canvas that scrolls once the rows need more
    // height than the window has.
    canvas = new wxScrolledCanvas(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxFULL_REPAINT_ON_RESIZE);
    canvas->SetBackgroundStyle(wxBG_STYLE_PAINT);
    canvas->Bind(wxEVT_PAINT, &DrawCluster::OnPaint, this);
    canvas->Bind(wxEVT_SIZE, &DrawCluster::OnSize, this);
    canvas->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        // Mouse positions are in window coordinates. CalcUnscrolledPosition turns them into the
        // diagram coordinates the layout uses, so hit tests stay right after scrolling.
        const wxPoint at = canvas->CalcUnscrolledPosition(event.GetPosition());
        const int merge = mergeAt(at.x, at.y);
        // The merge index picks the pair of structures joined at that bar. Off a bar, or with no
        // handler set, nothing happens.
        if (merge >= 0 && pairHandler) pairHandler(merges[std::size_t(merge)].first, merges[std::size_t(merge)].second);
        event.Skip();
    });
    canvas->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        const wxPoint at = canvas->CalcUnscrolledPosition(event.GetPosition());
        showTipAt(at.x, at.y);
        event.Skip();
    });
    Show(true);
    // The clustering runs only here; the stored merges copy it for the hit tests and the heat-map
    // order.
    clustering = clusterMatrix(matrix);
    merges = clustering.merges;
    // One scroll step is one row pitch. rowPitch and diagramSize read the canvas's character
    // height and client size, so these are set once the canvas exists.
    canvas->SetScrollRate(0, rowPitch());
    canvas->SetVirtualSize(diagramSize());
}

// A row label is one text line high; rows closer than that would overprint.
int DrawCluster::rowPitch() const { return std::max(14, canvas->GetCharHeight()); }

wxSize DrawCluster::diagramSize() const {
    const wxSize visible = canvas->GetClientSize();
    // The width is always the visible width, so only vertical scrolling can arise. The height
    // comes from dendrogramHeight, given the structure count, the visible height and the row
    // pitch.
    return {visible.x, dendrogramHeight(matrix.size(), visible.y, rowPitch())};
}

std::string DrawCluster::saveDiagramSvg(const std::string& path) const {
    // The saved picture is built from the stored clustering and every name. It does not depend on
    // the window size or the Names toggle. writeFileAtomically's result string is passed straight
    // back.
    return writeFileAtomically(path, plotSvg(namedDendrogram(clustering, names, title), title));
}

PlotWindow* DrawCluster::showHeatMap() {
    // Rows in the order this window draws them.
    const std::vector<int> order = dendrogramLeafOrder(merges, matrix.size());
    auto* map = new PlotWindow(this, wxString::FromUTF8((title + ": heat map").c_str()), heatMap(matrix, order, names, title));
    // A click on a cell shows its two structures; the colours can span the full range instead.
    const HeatMapGrid grid = heatMapGrid(order, names);
    // grid and order are captured by value, so the handler keeps its own copies for as long as the
    // heat map exists.
    map->setClickHandler([this, grid, order](double x, double y) {
        int row = -1, column = -1;
        if (heatMapCellAt(grid, order, x, y, row, column) && pairHandler) pairHandler(row, column);
    });
    // The clip item goes into the plot window's first menu, when that menu exists. NewControlId
    // gives an id that cannot clash with the plot window's own items.
    if (wxMenu* picture = map->GetMenuBar()->GetMenu(0)) {
        const int clipId = wxWindow::NewControlId();
        picture->AppendSeparator();
        picture->AppendCheckItem(clipId, "&Clip colours at the 98th percentile",
                                 "End the colour scale at the 98th percentile, so that outliers do not flatten it.");
        picture->Check(clipId, true);
        // Ticking the item rebuilds the plot with 98 as the clip percentile; unticking rebuilds it
        // with 0. The binding sits on map itself, so the handler runs only while map exists.
        map->Bind(wxEVT_MENU, [this, map, order](wxCommandEvent& event) {
            map->setPlot(heatMap(matrix, order, names, title, HeatMapOptions{event.IsChecked() ? 98.0 : 0.0}));
        }, clipId);
    }
    // Beside the diagram, and on the screen: it scrolls over what does not fit.
    const wxRect screen = wxDisplay(0u).GetClientArea();
    // The map goes 10 px right of this frame, but no further right than 300 px short of the
    // screen's right edge. Frame right 1800 with screen right 1919 gives 1619.
    const wxPoint at(std::min(GetRect().GetRight() + 10, screen.GetRight() - 300), GetRect().GetTop());
    // The width is cut to the space left on the screen. The height is cut to the larger of 300 and
    // the space below the top.
    map->SetSize(at.x, at.y, std::min(map->GetSize().x, screen.GetRight() - at.x),
                 std::min(map->GetSize().y, std::max(300, screen.GetBottom() - at.y)));
    return map;
}

void DrawCluster::OnSaveDiagram(wxCommandEvent&) {
    // The callback saves to the chosen path and returns saveDiagramSvg's text: empty on success,
    // else the reason.
    saveSvgFromDialog(this, "Save diagram", "diagram.svg", [this](const std::string& path) { return saveDiagramSvg(path); });
}

namespace {

// The structure whose row label is at height y of `layout`, or -1. Row labels
// sit 8 px above their row's line, one font line high.
int rowIn(const DendrogramLayout& layout, int y) {
    // Scans every row and keeps the last one whose 14 px band holds y, so where bands overlap the
    // later row wins. For example, rowY[k] = 100 gives the band [92, 106).
    int best = -1;
    for (std::size_t k = 0; k < layout.rowY.size(); ++k) {
        const float top = layout.rowY[k] - 8;
        if (y >= top && y < top + 14) best = static_cast<int>(k);
    }
    return best;
}

}  // namespace

int DrawCluster::rowAt(int y, const wxSize& size) const {
    if (matrix.empty()) return -1;
    // Lays out without names and at the given size, which need not be the window's own.
    return rowIn(layoutDendrogram(matrix, clustering, size.x, size.y), y);
}

void DrawCluster::showTipAt(int x, int y) {
    const wxSize size = diagramSize();
    const DendrogramLayout layout = layoutDendrogram(matrix, clustering, size.x, size.y, showNames ? &names : nullptr);
    // Only pointers left of the plot area count, with at least 120 px allowed for the labels. With
    // plotLeft at 90, an x up to 119 can still find a row.
    const int row = x < std::max(120, layout.plotLeft) ? rowIn(layout, y) : -1;
    wxString tip;
    if (row >= 0) {
        const auto k = static_cast<std::size_t>(row);
        // rowTips falls back to names row by row, so a shorter tip list still labels the remaining
        // rows.
        tip = wxString::FromUTF8((k < rowTips.size() ? rowTips[k] : names[k]).c_str());
    }
    // SetToolTip is called only when the text changes, so a pointer resting over one row does not
    // reset the tip at every motion event.
    if (canvas->GetToolTipText() != tip) canvas->SetToolTip(tip);
}

void DrawCluster::setNamesShown(bool shown) {
    showNames = shown;
    if (wxMenuBar* bar = GetMenuBar())
        if (wxMenuItem* item = bar->FindItem(ID_SHOW_NAMES)) item->Check(shown);
    // Erases and repaints, so the next paint lays the diagram out again with or without names.
    canvas->Refresh(true);
}

DendrogramLayout DrawCluster::diagramLayout() const {
    const wxSize size = diagramSize();
    return layoutDendrogram(matrix, clustering, size.x, size.y, showNames ? &names : nullptr);
}

int DrawCluster::mergeAt(int x, int y) const {
    // With no merges there is no bar to hit.
    if (merges.empty()) return -1;
    const DendrogramLayout layout = diagramLayout();
    // Earlier merges paint over later ones, so the first bar that holds the point is the one seen.
    for (std::size_t k = 0; k < layout.nodes.size(); ++k) {
        const DendrogramNode& node = layout.nodes[k];
        // A bar spans vertically between its two ends, in either order, and horizontally from
        // plotLeft to plotLeft + x. A negative or non-finite x shrinks the bar to the left edge.
        // With plotLeft 120, x 40, y1 200 and y2 160, the bar covers x 120..160 and y 160..200.
        const float top = std::min(node.y1, node.y2), bottom = std::max(node.y1, node.y2);
        const float right = layout.plotLeft + (std::isfinite(node.x) ? std::max(node.x, 0.0f) : 0.0f);
        if (x >= layout.plotLeft && x <= right && y >= top && y <= bottom) return static_cast<int>(k);
    }
    return -1;
}

void DrawCluster::drawDiagram(wxDC& dc, const wxSize& size) const {
    const DendrogramLayout layout = layoutDendrogram(matrix, clustering, size.x, size.y, showNames ? &names : nullptr);
    // Font, colour and transparent background are set once, before the items, because LayoutText
    // carries only text and position.
    dc.SetFont(*wxNORMAL_FONT);
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const ItemPainter painter{dc};
    for (const LayoutItem& item : layout.items) std::visit(painter, item);
}

void DrawCluster::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(canvas);
    // DoPrepareDC shifts the origin by the scroll position, so drawing uses the same unscrolled
    // coordinates as the mouse handlers.
    canvas->DoPrepareDC(dc);
    drawDiagram(dc, diagramSize());
}

// The layout depends on the size: lay out and paint everything again.
void DrawCluster::OnSize(wxSizeEvent& event) {
    // The virtual size follows the new client size before the repaint. Skip lets the default size
    // handling run as well.
    canvas->SetVirtualSize(diagramSize());
    canvas->Refresh(true);
    event.Skip();
}
