#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/scrolwin.h>

#include "plot/dendrogram_layout.h"
#include "similarity/clustering.h"
#include "similarity/similarity_matrix.h"

class wxDC;
class PlotWindow;


// The cluster diagram of one similarity command: the dendrogram of its
// matrix, laid out by the core for the window's current size.
class DrawCluster : public wxFrame {
public:
    // Shows itself; the clustering runs once, here.
    // `names` (file or file:block of each structure) label the saved diagram
    // and the heat map; ids stand in for missing ones.
    DrawCluster(wxWindow* parent, const wxString& title, const wxPoint& position, const wxSize& size,
                const SimilarityMatrix& matrix, std::vector<std::string> names = {});

    // Draws the diagram for a surface of `size` pixels; the window paints
    // with it, and so can a bitmap.
    void drawDiagram(wxDC& dc, const wxSize& size) const;

    const SimilarityMatrix& similarityMatrix() const { return matrix; }
    const std::vector<MergePair>& mergePairs() const { return merges; }

    // The diagram with every structure named, as SVG (the core's picture for
    // files); "" when saved, else the reason.
    std::string saveDiagramSvg(const std::string& path) const;
    // Opens a window with the matrix as a heat map in the diagram's order; a
    // click on a cell goes to the pair handler.
    PlotWindow* showHeatMap();
    // Called with the two structures of a clicked merge bar or heat-map cell.
    void setPairHandler(std::function<void(int, int)> handler) { pairHandler = std::move(handler); }
    // The layout the window draws now, and the merge whose bar is seen at (x, y) of it, or -1.
    DendrogramLayout diagramLayout() const;
    int mergeAt(int x, int y) const;
    // The surface the diagram is laid out on: the visible width, and the
    // visible height or, with many structures, the taller height that keeps
    // rows a text line apart; the window scrolls over it.
    wxSize diagramSize() const;
    wxScrolledCanvas* diagramCanvas() const { return canvas; }

    // What hovering a row label shows, one line per structure (name, formula,
    // space group); the names stand in until they are given.
    void setRowTips(std::vector<std::string> tips) { rowTips = std::move(tips); }
    // The structure whose row label is at height y of a client area of `size`, or -1.
    int rowAt(int y, const wxSize& size) const;
    // The tooltip for a pointer at (x, y) of the diagram: the row's tip over a
    // row label, else none.
    void showTipAt(int x, int y);

    // Rows labelled with the structures' names instead of their ids (off at first).
    void setNamesShown(bool shown);
    bool namesShown() const { return showNames; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    int rowPitch() const;
    void OnSaveDiagram(wxCommandEvent& event);

    SimilarityMatrix matrix;
    std::vector<MergePair> merges;
    Clustering clustering;
    std::vector<std::string> names;
    std::string title;
    bool showNames = false;
    std::vector<std::string> rowTips;
    std::function<void(int, int)> pairHandler;
    wxScrolledCanvas* canvas = nullptr;

};
