#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "similarity/similarity_matrix.h"

class wxGrid;
class MatrixTable;

// The last similarity matrix as a table: structure names as row and column
// labels, values with four decimals, cells coloured as the heat map colours
// them. A click on a column label sorts the rows by their distance to that
// column's structure (a click on the corner restores the order); a click on
// a cell goes to the pair handler with the row's and the column's structure.
class MatrixWindow : public wxFrame {
public:
    MatrixWindow(wxWindow* parent, const wxString& title, const SimilarityMatrix& matrix,
                 const std::vector<std::string>& names);

    // Shows another command's matrix in place of this one.
    void setMatrix(const wxString& title, const SimilarityMatrix& matrix, const std::vector<std::string>& names);
    void setPairHandler(std::function<void(int, int)> handler) { pairHandler = std::move(handler); }

    // Rows sorted by their distance to `structure` (-1: in id order).
    void sortRowsBy(int structure);
    // The structure shown in row `row`.
    int rowStructure(int row) const;
    wxGrid* grid() const { return grid_; }

private:
    wxGrid* grid_ = nullptr;
    MatrixTable* table_ = nullptr;
    std::function<void(int, int)> pairHandler;
};
