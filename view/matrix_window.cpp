/*
 * Shows a similarity matrix as a read-only grid whose cells are coloured like the heat map, with
 * rows that can be re-sorted by their values against one structure. MatrixTable is a virtual
 * table: it keeps the matrix, the padded names and a row permutation, and builds each value and
 * cell attribute only when the grid asks for it. MatrixWindow owns the grid and hands it the
 * table. On setMatrix it swaps the data and tells the grid, through table messages, that every row
 * and column was replaced. Rows are permuted but columns never are, so a cell click maps its row
 * back to a structure before calling the pair handler.
 */
#include "view/matrix_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include <wx/dcclient.h>
#include <wx/grid.h>
#include <wx/sizer.h>

#include "plot/heat_map.h"
#include "plot/plot.h"

// Cells are made as they scroll into view: a table of thousands of
// structures would otherwise hold millions of cell objects.
class MatrixTable : public wxGridTableBase {
public:
    // Names are padded with decimal ids up to the matrix size, and the row order resets to id
    // order. The colour scale's end is taken once from the whole matrix, so every cell is scaled
    // alike.
    void set(const SimilarityMatrix& matrix, const std::vector<std::string>& names) {
        matrix_ = matrix;
        names_ = names;
        for (std::size_t i = names_.size(); i < matrix_.size(); ++i) names_.push_back(std::to_string(i));
        rows_.resize(matrix_.size());
        std::iota(rows_.begin(), rows_.end(), 0);
        scaleEnd_ = heatMapScale(matrix_).end;
    }
    void sortBy(int structure) {
        // Always starts from id order, so each sort uses one structure's values alone and does not
        // refine the last sort. An out-of-range structure, such as -1 from the corner label,
        // leaves id order.
        std::iota(rows_.begin(), rows_.end(), 0);
        if (structure < 0 || std::size_t(structure) >= matrix_.size()) return;
        const auto& to = matrix_[std::size_t(structure)];
        // NaN last; ties keep id order.
        std::stable_sort(rows_.begin(), rows_.end(), [&](int a, int b) {
            const float x = to[std::size_t(a)], y = to[std::size_t(b)];
            // True only when a is a number and b is NaN, so NaN rows sort last and two NaNs keep
            // their order. Values 0.3, NaN, 0.1 for rows 0, 1, 2 give the order 2, 0, 1.
            if (std::isnan(x) || std::isnan(y)) return !std::isnan(x) && std::isnan(y);
            return x < y;
        });
    }
    int structureOfRow(int row) const { return row >= 0 && std::size_t(row) < rows_.size() ? rows_[std::size_t(row)] : -1; }

    // The table is square: both counts are the number of structures.
    int GetNumberRows() override { return static_cast<int>(matrix_.size()); }
    int GetNumberCols() override { return static_cast<int>(matrix_.size()); }
    wxString GetValue(int row, int col) override {
        char text[32];
        // Four decimals, so 0.5 shows as "0.5000".
        std::snprintf(text, sizeof text, "%.4f", double(value(row, col)));
        return text;
    }
    // Editing is disabled, so no value is ever written back.
    void SetValue(int, int, const wxString&) override {}
    wxString GetRowLabelValue(int row) override {
        // Row labels follow the permutation; column labels index the names directly by structure
        // id.
        return wxString::FromUTF8(names_[std::size_t(rows_[std::size_t(row)])].c_str());
    }
    wxString GetColLabelValue(int col) override { return wxString::FromUTF8(names_[std::size_t(col)].c_str()); }
    wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind) override {
        // The heat map's colours; dark cells take white text.
        const float v = value(row, col);
        // Values are divided by the scale end before colouring, and NaN cells are a neutral grey.
        const Rgb fill = std::isnan(v) ? Rgb{170, 170, 170} : scaleColour(double(v) / scaleEnd_);
        // A fresh attribute on each call; the returned object carries one reference, which the
        // grid releases after use.
        auto* attr = new wxGridCellAttr;
        attr->SetBackgroundColour(wxColour(fill.red, fill.green, fill.blue));
        // Luma with the 0.299, 0.587 and 0.114 weights; below 128 of 255 counts as dark. Pure blue
        // (0, 0, 255) gives about 29, so it takes white text.
        const bool dark = 0.299 * fill.red + 0.587 * fill.green + 0.114 * fill.blue < 128;
        attr->SetTextColour(dark ? *wxWHITE : *wxBLACK);
        attr->SetAlignment(wxALIGN_RIGHT, wxALIGN_CENTRE);
        attr->SetReadOnly();
        return attr;
    }

private:
    float value(int row, int col) const {
        // The grid row is mapped through rows_ to its structure; the column is the structure
        // directly.
        return matrix_[std::size_t(rows_[std::size_t(row)])][std::size_t(col)];
    }

    SimilarityMatrix matrix_;
    std::vector<std::string> names_;
    std::vector<int> rows_;
    double scaleEnd_ = 1;
};

MatrixWindow::MatrixWindow(wxWindow* parent, const wxString& title, const SimilarityMatrix& matrix,
                           const std::vector<std::string>& names)
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxSize(640, 420), wxDEFAULT_FRAME_STYLE, "matrix") {
    grid_ = new wxGrid(this, wxID_ANY);
    table_ = new MatrixTable;
    // With true, the grid takes ownership of the table and deletes it.
    grid_->SetTable(table_, true, wxGrid::wxGridSelectCells);
    grid_->EnableEditing(false);
    grid_->SetDefaultColSize(64);
    // Names run up the column labels, so columns stay as narrow as their numbers.
    grid_->SetColLabelTextOrientation(wxVERTICAL);
    grid_->SetColLabelAlignment(wxALIGN_CENTRE, wxALIGN_BOTTOM);
    grid_->Bind(wxEVT_GRID_LABEL_LEFT_CLICK, [this](wxGridEvent& event) {
        if (event.GetRow() < 0) sortRowsBy(event.GetCol());  // a column label; the corner gives -1: id order
    });
    grid_->Bind(wxEVT_GRID_CELL_LEFT_CLICK, [this](wxGridEvent& event) {
        // The row is translated through the current sort; the column needs no translation.
        if (pairHandler) pairHandler(rowStructure(event.GetRow()), event.GetCol());
        event.Skip();
    });
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid_, 1, wxEXPAND);
    SetSizer(sizer);
    setMatrix(title, matrix, names);
    Show(true);
}

void MatrixWindow::setMatrix(const wxString& title, const SimilarityMatrix& matrix,
                             const std::vector<std::string>& names) {
    SetTitle(title);
    // The old size is read before set replaces the data, so the grid can be told how many rows and
    // columns to drop.
    const int before = table_->GetNumberRows();
    table_->set(matrix, names);
    const int after = table_->GetNumberRows();
    // The grid learns of new sizes through messages from its table.
    grid_->BeginBatch();
    if (before > 0) {
        wxGridTableMessage rows(table_, wxGRIDTABLE_NOTIFY_ROWS_DELETED, 0, before);
        grid_->ProcessTableMessage(rows);
        wxGridTableMessage cols(table_, wxGRIDTABLE_NOTIFY_COLS_DELETED, 0, before);
        grid_->ProcessTableMessage(cols);
    }
    if (after > 0) {
        wxGridTableMessage rows(table_, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, after);
        grid_->ProcessTableMessage(rows);
        wxGridTableMessage cols(table_, wxGRIDTABLE_NOTIFY_COLS_APPENDED, after);
        grid_->ProcessTableMessage(cols);
    }
    // Labels as long as the longest name, within reason.
    int longest = 40;
    wxClientDC dc(grid_);
    dc.SetFont(grid_->GetLabelFont());
    for (int k = 0; k < after; ++k) longest = std::max(longest, dc.GetTextExtent(grid_->GetColLabelValue(k)).x);
    grid_->SetColLabelSize(std::min(longest, 240) + 12);
    grid_->SetRowLabelSize(std::min(longest, 240) + 12);
    grid_->EndBatch();
    grid_->ForceRefresh();
}

void MatrixWindow::sortRowsBy(int structure) {
    table_->sortBy(structure);
    // The row count is unchanged and no table message is sent, so ForceRefresh is what repaints
    // the new order.
    grid_->ForceRefresh();
}

int MatrixWindow::rowStructure(int row) const { return table_->structureOfRow(row); }
