/*
 * Builds the main window and keeps its data list in step with the loaded structures. The
 * constructor adds the menus, a one-field status bar and the controls (hint label, command window,
 * four-column grid), then opens the crystal view as a separate window beside the frame. Structures
 * enter through addStructure, which gives each its index as its id. refreshDataList then rebuilds
 * every grid row from loadedStructures, appends the data list text to the command window, restores
 * the Show and Move marks and toggles the hint. Dropped paths reach loadPaths through a drop
 * target, and the View items forward to the crystal view when it exists.
 */
#include "app/tessaragui_frame.h"

#include <wx/dnd.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/menu_ids.h"
#include "app/start_up_text.h"
#include "app/wx_text.h"
#include "model/data_list_text.h"
#include "view/draw_crystal_data.h"
#include "view/test_gl_canvas.h"

namespace {

// Set on the command window, the grid window and the hint. It converts each dropped name with
// fromWx and hands the whole list to loadPaths in one call, so a drop ends in a single data list
// refresh.
class PathDropTarget : public wxFileDropTarget {
public:
    explicit PathDropTarget(TessaraguiFrame& frame) : frame_(frame) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
        std::vector<std::string> paths;
        for (const wxString& file : files) paths.push_back(fromWx(file));
        frame_.loadPaths(paths);
        // Accepts the drop even when nothing loads; loadPaths reports the problems in the command
        // window instead.
        return true;
    }

private:
    // A plain reference: each target belongs to one of the frame's child windows, and those are
    // destroyed with the frame.
    TessaraguiFrame& frame_;
};

// Column 0 holds the id; columns 1 to 3 hold TRUE or FALSE, as refreshDataList writes them.
constexpr int kGridColumns = 4;
const char* const kColumnLabels[kGridColumns] = {"ID", "Compute", "Show", "Move"};

// The similarity menu in its order; ids, texts and titles come from the core's method table.
constexpr SimilarityMethod kSimilarityMenu[] = {SimilarityMethod::Pdf, SimilarityMethod::PdfModified,
                                                SimilarityMethod::DistanceAngle, SimilarityMethod::Histogram,
                                                SimilarityMethod::Cumulative, SimilarityMethod::Powder};

// Menu items are appended with this id, so the event table's ID_COMPUTE_* entries must equal the
// core's ids for a click to reach its handler.
int menuId(SimilarityMethod method) { return methodInfo(method).menuId; }

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(TessaraguiFrame, wxFrame)
    EVT_MENU(ID_QUIT, TessaraguiFrame::OnQuit)
    EVT_MENU(ID_ABOUT, TessaraguiFrame::OnAbout)
    EVT_MENU(ID_GETTING_STARTED, TessaraguiFrame::OnGettingStarted)
    EVT_MENU(ID_LOAD_BUILT_IN_SET, TessaraguiFrame::OnLoadBuiltInSet)
    EVT_MENU(ID_SHOW_MATRIX, TessaraguiFrame::OnShowMatrix)
    EVT_MENU(ID_OPEN, TessaraguiFrame::OnOpen)
    EVT_MENU(ID_OPEN_PATTERN, TessaraguiFrame::OnOpenPattern)
    EVT_MENU(ID_SHOW_PATTERN, TessaraguiFrame::OnShowPattern)
    EVT_MENU(ID_SAVE_MATRIX, TessaraguiFrame::OnSaveMatrix)
    EVT_MENU(ID_SAVE_DATA_LIST, TessaraguiFrame::OnSaveDataList)
    EVT_MENU(ID_SAVE_PICTURE, TessaraguiFrame::OnSavePicture)
    EVT_MENU(ID_COLOUR_BY_ELEMENT, TessaraguiFrame::OnColourByElement)
    EVT_MENU(ID_BONDS_ACROSS_IMAGES, TessaraguiFrame::OnBondsAcrossImages)
    EVT_MENU(ID_FIT_TO_WINDOW, TessaraguiFrame::OnFitToWindow)
    EVT_MENU(ID_COMPUTE_FINGERPRINT, TessaraguiFrame::OnComputeFingerPrint)
    EVT_MENU(ID_COMPUTE_PDF, TessaraguiFrame::OnComputePdf)
    EVT_MENU(ID_COMPUTE_FINGERPRINT_A, TessaraguiFrame::OnComputeFingerPrint_a)
    EVT_MENU(ID_COMPUTE_HISTOGRAM, TessaraguiFrame::OnComputeHistogram)
    EVT_MENU(ID_COMPUTE_CUMULATIVE_HISTOGRAM, TessaraguiFrame::OnComputeCumulativeHistogram)
    EVT_MENU(ID_COMPUTE_POWDER, TessaraguiFrame::OnComputePowder)
    EVT_MENU(ID_MOVE_ASYMMETRIC_PART, TessaraguiFrame::OnMoveAsymmetricPart)
    EVT_MENU(ID_INVERT_ASYMMETRIC_PART, TessaraguiFrame::OnInvertAsymmetricPart)
    EVT_GRID_CMD_CELL_LEFT_CLICK(ID_DATA_LIST, TessaraguiFrame::OnGridCellLeftClick)
wxEND_EVENT_TABLE()
// clang-format on

TessaraguiFrame::TessaraguiFrame(const wxString& title, const wxPoint& position, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, position, size, wxDEFAULT_FRAME_STYLE, "frame") {
    // Menu bar and status bar come first, so buildControls sizes its controls from the client area
    // those two leave.
    buildMenus();
    CreateStatusBar(1, wxSTB_DEFAULT_STYLE, wxID_ANY, "status_line");
    buildControls();
    // Beside the main window, never over its menu bar.
    const wxRect frame = GetRect();
    // GetRect is read after buildControls has resized the frame, so the view lands 10 pixels right
    // of its final outer edge. With the close box removed, the view cannot be closed on its own.
    crystalView = new DrawCrystalData(this, "Crystal view", wxPoint(frame.GetRight() + 10, frame.GetTop()),
                                      wxSize(540, 520), wxDEFAULT_FRAME_STYLE & ~wxCLOSE_BOX);
}

void TessaraguiFrame::buildMenus() {
    auto* file = new wxMenu;
    file->Append(ID_OPEN, "&Open\tCtrl+O", "Open file.");
    file->Append(ID_LOAD_BUILT_IN_SET, "Load &built-in set", "Load the built-in set of structures.");
    file->Append(ID_OPEN_PATTERN, "Open measured &pattern...",
                 "Open a measured powder pattern (.xy, .xye, or a FOX file's) to overlay in the pattern window.");
    file->AppendSeparator();
    file->Append(ID_SAVE_MATRIX, "Save &matrix...\tCtrl+S", "Save the last similarity matrix as CSV or NumPy .npy.");
    file->Append(ID_SAVE_DATA_LIST, "Save &data list...", "Save the data list as text.");
    file->AppendSeparator();
    file->Append(ID_ABOUT, "&About...", "about...");
    file->AppendSeparator();
    file->Append(ID_QUIT, "E&xit\tCtrl+Q", "quit program");

    auto* similarity = new wxMenu;
    // The shortcut follows the array order: Ctrl+1 is Pdf, Ctrl+6 is Powder.
    int shortcut = 1;
    for (SimilarityMethod method : kSimilarityMenu)
        similarity->Append(menuId(method), wxString(methodInfo(method).menuText) + wxString::Format("\tCtrl+%d", shortcut++),
                           "Compute Similarity");

    auto* compute = new wxMenu;
    compute->Append(ID_MOVE_ASYMMETRIC_PART, "&Move asymmetric part", "");
    compute->Append(ID_INVERT_ASYMMETRIC_PART, "&Invert asymmetric part", "");

    auto* view = new wxMenu;
    // The handlers pass the event's checked state straight to the crystal view.
    view->AppendCheckItem(ID_COLOUR_BY_ELEMENT, "Colour by &element",
                          "Atoms in their element's colours instead of their structure's.");
    view->AppendCheckItem(ID_BONDS_ACROSS_IMAGES, "&Bonds across images",
                          "Bonds between symmetry images and across cell faces, not only inside each image.");
    view->Append(ID_FIT_TO_WINDOW, "&Fit to window", "Fit the shown structures to the crystal view.");
    view->Append(ID_SHOW_MATRIX, "&Matrix table\tCtrl+M", "The last similarity matrix as a table.");
    view->Append(ID_SHOW_PATTERN, "Powder &patterns...",
                 "The powder patterns of the shown structures and the measured pattern, overlaid.");
    view->AppendSeparator();
    view->Append(ID_SAVE_PICTURE, "Save picture as &PNG...", "Save the crystal view's picture as a PNG file.");

    auto* help = new wxMenu;
    help->Append(ID_GETTING_STARTED, "&Getting started\tF1", "A short guide to Tessara.");
    // About sits under both File and Help with the same id, so one event table entry serves both.
    help->Append(ID_ABOUT, "&About...", "about...");

    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(similarity, "&Similarity");
    bar->Append(compute, "&Compute");
    bar->Append(view, "&View");
    bar->Append(help, "&Help");
    // The menu bar takes ownership of the menus and the frame takes ownership of the bar, so
    // nothing built here is deleted by hand.
    SetMenuBar(bar);
}

void TessaraguiFrame::buildControls() {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    const wxSize client = GetClientSize();

    dataGrid = new wxGrid(this, ID_DATA_LIST, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, "data list");
    // One temporary row so the grid can be measured and its columns sized. It is deleted below,
    // and refreshDataList adds the real rows.
    dataGrid->CreateGrid(1, kGridColumns, wxGrid::wxGridSelectCells);
    for (int c = 0; c < kGridColumns; ++c) dataGrid->SetColLabelValue(c, kColumnLabels[c]);
    dataGrid->SetColLabelSize(20);
    dataGrid->SetRowLabelSize(0);
    // Each column as wide as its label or its widest value ("FALSE"), whichever is wider.
    int gridWidth = 0;
    for (int c = 0; c < kGridColumns; ++c) {
        const int label = dataGrid->GetTextExtent(kColumnLabels[c]).x, value = dataGrid->GetTextExtent("FALSE").x;
        // 14 pixels of padding: with "Compute" 50 pixels wide and "FALSE" 38, that column becomes
        // 64.
        dataGrid->SetColSize(c, std::max(label, value) + 14);
        gridWidth += dataGrid->GetColSize(c);
    }
    // Starts empty. Rows exist only for loaded structures, so row k is structure k.
    dataGrid->DeleteRows(0, 1);
    // Hovering a row tells what structure it is.
    dataGrid->GetGridWindow()->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        int x = 0, y = 0;
        // The event gives visible-window coordinates. Unscrolling them first lets YToRow find the
        // right row after scrolling, and below the last row YToRow gives -1, which showRowTip
        // turns into no tip.
        dataGrid->CalcUnscrolledPosition(event.GetX(), event.GetY(), &x, &y);
        showRowTip(dataGrid->YToRow(y));
        // Lets the grid's own motion handling run as well.
        event.Skip();
    });
    // Room for a vertical scroll bar once the rows fill the grid.
    const int gridOuterWidth = gridWidth + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this) + 4;
    dataGrid->SetMinSize(wxSize(gridOuterWidth, -1));

    // At least 200 pixels wide, even when the grid takes most of the client width.
    cmdWindow = new wxTextCtrl(this, 0, wxEmptyString, wxDefaultPosition,
                               wxSize(std::max(200, client.x - gridOuterWidth), client.y),
                               wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL, wxDefaultValidator, "cmd win");
    // While nothing is loaded a hint above the command window says how to start.
    hint = new wxStaticText(this, wxID_ANY, emptyWindowHint());
    // Wraps to the command window's width so the hint's lines stay inside the left column.
    hint->Wrap(std::max(200, client.x - gridOuterWidth - 10));
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(hint, 0, wxALL | wxEXPAND, 6);
    left->Add(cmdWindow, 1, wxEXPAND | wxALL, 0);
    // The command window takes what the frame gains; the grid grows in height.
    sizer->Add(left, 1, wxEXPAND | wxALL, 0);
    sizer->Add(dataGrid, 0, wxEXPAND | wxALL, 0);
    // Files and folders dropped anywhere on the window load.
    for (wxWindow* target : {static_cast<wxWindow*>(cmdWindow), dataGrid->GetGridWindow(), static_cast<wxWindow*>(hint)})
        target->SetDropTarget(new PathDropTarget(*this));

    SetSizer(sizer);
    // The sizer's minimum becomes the frame's minimum and may resize the frame. The next line
    // keeps at least the width the frame had before.
    sizer->SetSizeHints(this);
    SetSize(std::max(client.x, GetSize().x), GetSize().y);
}

void TessaraguiFrame::updateHint() {
    // Returns early when the hint already matches, so Layout runs only when the hint appears or
    // disappears. The null test covers calls made before buildControls creates the hint.
    if (!hint || hint->IsShown() == loadedStructures.empty()) return;
    hint->Show(loadedStructures.empty());
    Layout();
}

void TessaraguiFrame::showRowTip(int row) {
    // Rows are built in loadedStructures order, so the row doubles as the index.
    const wxString tip = row >= 0 && row < static_cast<int>(loadedStructures.size())
                             ? toWx(structureSummary(loadedStructures[static_cast<std::size_t>(row)]))
                             : wxString();
    // Replaces the tooltip only when the row changes, not on every motion event within one row.
    if (dataGrid->GetGridWindow()->GetToolTipText() != tip) dataGrid->GetGridWindow()->SetToolTip(tip);
}

void TessaraguiFrame::addStructure(LoadedStructure entry) {
    // The id is the entry's index at insertion. Entries are only appended, so entry k keeps id k
    // and matches grid row k.
    entry.setId(static_cast<int>(loadedStructures.size()));
    loadedStructures.push_back(std::move(entry));
}

void TessaraguiFrame::refreshDataList() {
    if (!cmdWindow || !dataGrid) return;
    // Read before the rows are deleted, since the rebuild writes FALSE into every Move cell;
    // restoreViewColumns puts the mark back.
    const int marked = markedRow();
    // Holds the grid's repaints until every row is rebuilt.
    dataGrid->BeginBatch();
    if (dataGrid->GetNumberRows() > 0) dataGrid->DeleteRows(0, dataGrid->GetNumberRows());
    // Each refresh appends the whole data list again, so every load leaves a full listing in the
    // command window.
    appendToCommandWindow(dataListText(loadedStructures));
    for (const LoadedStructure& entry : loadedStructures) {
        const int row = dataGrid->GetNumberRows();
        dataGrid->AppendRows(1);
        dataGrid->SetCellValue(row, 0, wxString::Format("%d", entry.id()));
        // Every refresh resets Compute to TRUE and Show and Move to FALSE. restoreViewColumns then
        // sets Show and Move from the crystal view and the saved mark.
        dataGrid->SetCellValue(row, 1, "TRUE");
        dataGrid->SetCellValue(row, 2, "FALSE");
        dataGrid->SetCellValue(row, 3, "FALSE");
        // Read-only, so these cells change only through OnGridCellLeftClick and never by typing.
        for (int c = 0; c < kGridColumns; ++c) dataGrid->SetReadOnly(row, c);
    }
    restoreViewColumns(marked);
    dataGrid->EndBatch();
    // Runs after the rows exist, so the first structure hides the hint and the frame lays out
    // again.
    updateHint();
}

void TessaraguiFrame::appendToCommandWindow(const std::string& text) {
    if (!cmdWindow) return;
    // Moving to the end first keeps new text after earlier output even when the user has clicked
    // inside the window.
    cmdWindow->SetInsertionPointEnd();
    cmdWindow->WriteText(toWx(text));
}

void TessaraguiFrame::OnAbout(wxCommandEvent&) {
    wxMessageBox("This is a wxWidgets Tessara aplication", "About Tessara", wxOK | wxICON_INFORMATION, this);
}

void TessaraguiFrame::OnGettingStarted(wxCommandEvent&) {
    wxMessageBox(gettingStartedText(), "Getting started", wxOK | wxICON_INFORMATION, this);
}

// Passing true forces the close, so a close handler cannot veto it.
void TessaraguiFrame::OnQuit(wxCommandEvent&) { Close(true); }

void TessaraguiFrame::OnColourByElement(wxCommandEvent& event) {
    // The guard covers a crystal view that has not been created yet.
    if (crystalView) crystalView->setColourByElement(event.IsChecked());
}

void TessaraguiFrame::OnBondsAcrossImages(wxCommandEvent& event) {
    if (crystalView) crystalView->setBondsAcrossImages(event.IsChecked());
}

void TessaraguiFrame::OnFitToWindow(wxCommandEvent&) {
    if (crystalView) crystalView->fitToWindow();
}
