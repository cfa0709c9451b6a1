// The program as it starts: the frame OnInit opened, its menus and controls,
// the crystal view, the number locale, About and Exit.
#include <clocale>
#include <cstdio>

#include <sys/wait.h>

#include <wx/dnd.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>

#include "app/menu_ids.h"
#include "app/tessaragui_app.h"
#include "gui_test_support.h"
#include "view/draw_crystal_data.h"

using namespace gui_test;

namespace {

// Uses EXPECT, not ASSERT, because gtest's ASSERT macros only work in functions returning void.
TessaraguiFrame& startedFrame() {
    TessaraguiFrame* frame = static_cast<Tessaraguiapp*>(wxTheApp)->mainFrame();
    EXPECT_NE(frame, nullptr);
    return *frame;
}

// Answers a wxMessageDialog by copying its message, caption and style into the caller's variables
// and pressing OK.
class MessageAnswer : public wxExpectModalBase<wxMessageDialog, MessageAnswer> {
public:
    MessageAnswer(wxString* message, wxString* caption, long* style)
        : message_(message), caption_(caption), style_(style) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        *message_ = dialog->GetMessage();
        *caption_ = dialog->GetCaption();
        *style_ = dialog->GetMessageDialogStyle();
        return wxID_OK;
    }

private:
    // The pointers belong to the caller, whose variables must outlive the dialog's answer.
    wxString* message_;
    wxString* caption_;
    long* style_;
};

}  // namespace

TEST(StartUp, WithoutArgumentsTheFrameShowsAnEmptyListAndCommandWindow) {
    TessaraguiFrame& frame = startedFrame();
    EXPECT_TRUE(frame.IsShown());
    EXPECT_EQ(frame.GetTitle(), "Tessara");
    EXPECT_EQ(frame.GetName(), "frame");
    EXPECT_TRUE(frame.structures().empty());

    auto* command = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("cmd win", &frame));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetValue(), "");
    EXPECT_TRUE(command->IsMultiLine());
    // The command window is multi-line and read-only; text only arrives from the program.
    EXPECT_FALSE(command->IsEditable());

    auto* grid = dynamic_cast<wxGrid*>(wxWindow::FindWindowByName("data list", &frame));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetId(), ID_DATA_LIST);
    EXPECT_EQ(grid->GetNumberRows(), 0);
    // ASSERT so the label loop below never reads a column that does not exist.
    ASSERT_EQ(grid->GetNumberCols(), 4);
    const char* labels[] = {"ID", "Compute", "Show", "Move"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(grid->GetColLabelValue(c), labels[c]);
        // Every label and every value ("FALSE") fits its column.
        EXPECT_GT(grid->GetColSize(c), grid->GetTextExtent(labels[c]).x) << labels[c];
        EXPECT_GT(grid->GetColSize(c), grid->GetTextExtent("FALSE").x) << labels[c];
    }
    // Column labels are 20 pixels high and there are no row labels (size 0).
    EXPECT_EQ(grid->GetColLabelSize(), 20);
    EXPECT_EQ(grid->GetRowLabelSize(), 0);
    // Side by side: the command window left, the grid right, wide enough for its columns.
    int columns = 0;
    for (int c = 0; c < 4; ++c) columns += grid->GetColSize(c);
    // The grid is at least as wide as its four columns together, so none is cut off.
    EXPECT_GE(grid->GetSize().x, columns);
    EXPECT_LT(command->GetPosition().x, grid->GetPosition().x);

    ASSERT_NE(frame.GetStatusBar(), nullptr);
    EXPECT_EQ(frame.GetStatusBar()->GetName(), "status_line");
    EXPECT_EQ(frame.GetStatusBar()->GetFieldsCount(), 1);
}

TEST(StartUp, MenusCarryTheirTextsHelpStringsAndIds) {
    wxMenuBar* bar = startedFrame().GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 5u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(bar->GetMenuLabel(1), "&Similarity");
    EXPECT_EQ(bar->GetMenuLabel(2), "&Compute");
    EXPECT_EQ(bar->GetMenuLabel(3), "&View");  // after the three specified
    EXPECT_EQ(bar->GetMenuLabel(4), "&Help");

    const struct {
        std::size_t menu;
        // An id of 0 marks a separator, whose text and help are not checked.
        int id;  // 0: separator
        const char* text;
        const char* help;
    } items[] = {
        {0, ID_OPEN, "&Open\tCtrl+O", "Open file."},
        {0, ID_LOAD_BUILT_IN_SET, "Load &built-in set", "Load the built-in set of structures."},
        {0, ID_OPEN_PATTERN, "Open measured &pattern...",
         "Open a measured powder pattern (.xy, .xye, or a FOX file's) to overlay in the pattern window."},
        {0, 0, "", ""},
        {0, ID_SAVE_MATRIX, "Save &matrix...\tCtrl+S", "Save the last similarity matrix as CSV or NumPy .npy."},
        {0, ID_SAVE_DATA_LIST, "Save &data list...", "Save the data list as text."},
        {0, 0, "", ""},
        {0, ID_ABOUT, "&About...", "about..."},
        {0, 0, "", ""},
        {0, ID_QUIT, "E&xit\tCtrl+Q", "quit program"},
        {1, 105, "&Compute PDF similarity\tCtrl+1", "Compute Similarity"},
        {1, 104, "&Compute PDF-modified similarity\tCtrl+2", "Compute Similarity"},
        {1, 106, "&Compute Distance-Angle similarity\tCtrl+3", "Compute Similarity"},
        {1, 108, "&Compute distance-histogram similarity\tCtrl+4", "Compute Similarity"},
        {1, 109, "&Compute cumulative distance-histogram similarity\tCtrl+5", "Compute Similarity"},
        {1, 117, "&Compute powder-pattern similarity\tCtrl+6", "Compute Similarity"},
        {2, ID_MOVE_ASYMMETRIC_PART, "&Move asymmetric part", ""},
        {2, ID_INVERT_ASYMMETRIC_PART, "&Invert asymmetric part", ""},
        {3, ID_COLOUR_BY_ELEMENT, "Colour by &element", "Atoms in their element's colours instead of their structure's."},
        {3, ID_BONDS_ACROSS_IMAGES, "&Bonds across images",
         "Bonds between symmetry images and across cell faces, not only inside each image."},
        {3, ID_FIT_TO_WINDOW, "&Fit to window", "Fit the shown structures to the crystal view."},
        {3, ID_SHOW_MATRIX, "&Matrix table\tCtrl+M", "The last similarity matrix as a table."},
        {3, ID_SHOW_PATTERN, "Powder &patterns...",
         "The powder patterns of the shown structures and the measured pattern, overlaid."},
        {3, 0, "", ""},
        {3, ID_SAVE_PICTURE, "Save picture as &PNG...", "Save the crystal view's picture as a PNG file."},
        {4, ID_GETTING_STARTED, "&Getting started\tF1", "A short guide to Tessara."},
        {4, ID_ABOUT, "&About...", "about..."},
    };
    // Next expected position in each menu. Because items are walked in table order, the table
    // order must equal the menu order.
    std::size_t position[5] = {0, 0, 0, 0, 0};
    for (const auto& expected : items) {
        wxMenu* menu = bar->GetMenu(expected.menu);
        // ASSERT so FindItemByPosition is never asked for a position past the menu's end.
        ASSERT_LT(position[expected.menu], menu->GetMenuItemCount()) << expected.text;
        const wxMenuItem* item = menu->FindItemByPosition(position[expected.menu]++);
        if (expected.id == 0) {
            EXPECT_TRUE(item->IsSeparator());
            continue;
        }
        EXPECT_EQ(item->GetId(), expected.id) << expected.text;
        EXPECT_EQ(item->GetItemLabel(), expected.text);
        EXPECT_EQ(item->GetHelp(), expected.help) << expected.text;
    }
    // After the walk, each menu's count must equal the positions consumed, so no extra item can
    // hide at the end.
    for (std::size_t m = 0; m < 5; ++m) EXPECT_EQ(bar->GetMenu(m)->GetMenuItemCount(), position[m]);
}

TEST(StartUp, TheCrystalViewOpensBesideTheFrameWithoutACloseBox) {
    DrawCrystalData* view = startedFrame().crystalWindow();
    ASSERT_NE(view, nullptr);
    // Beside the main window: never over its menu bar.
    EXPECT_FALSE(view->GetRect().Intersects(startedFrame().GetRect()))
        << view->GetRect().x << " " << startedFrame().GetRect().GetRight();
    EXPECT_EQ(view->GetTitle(), "Crystal view");
    EXPECT_EQ(view->GetParent(), &startedFrame());
    EXPECT_TRUE(view->IsShown());
    EXPECT_EQ(view->GetWindowStyleFlag() & wxCLOSE_BOX, 0);
    EXPECT_NE(wxWindow::FindWindowByName("TestGLCanvas", view), nullptr);
}

// The locale comes from the environment (the test runs under one whose name is
// not "C"); numbers must still print and read with a point.
TEST(StartUp, NumbersKeepTheCLocale) {
    // A null locale argument only queries the current setting; LC_NUMERIC must be "C" under any
    // environment locale.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", 0.5);
    EXPECT_STREQ(text, "0.500");
    // wxString::Format must also print with a point and six decimals.
    EXPECT_EQ(wxString::Format("%f", 0.01), "0.010000");
}

TEST(StartUp, TheCommandWindowGrowsWithTheFrame) {
    // A separate 450x340 frame so resizing leaves the shared started frame alone.
    auto* frame = new TessaraguiFrame("Tessara", wxPoint(50, 50), wxSize(450, 340));
    frame->Show(true);
    auto* command = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("cmd win", frame));
    auto* grid = dynamic_cast<wxGrid*>(wxWindow::FindWindowByName("data list", frame));
    ASSERT_NE(command, nullptr);
    const wxSize before = command->GetSize(), gridBefore = grid->GetSize();
    frame->SetSize(frame->GetSize() + wxSize(300, 200));
    frame->Layout();
    // The command window takes all of the added 300 x 200.
    EXPECT_EQ(command->GetSize().x, before.x + 300);
    EXPECT_EQ(command->GetSize().y, before.y + 200);
    EXPECT_EQ(grid->GetSize().x, gridBefore.x);  // the grid keeps its width and takes the height
    EXPECT_EQ(grid->GetSize().y, gridBefore.y + 200);
    // Destroy only schedules a top-level window's deletion; deleteClosedWindows carries it out
    // before the test ends.
    frame->Destroy();
    deleteClosedWindows();
}

TEST(StartUp, AboutShowsTheProgramsMessage) {
    wxString message, caption;
    long style = 0;
    wxTEST_DIALOG(chooseMenu(startedFrame(), ID_ABOUT), MessageAnswer(&message, &caption, &style));
    EXPECT_EQ(message, "This is a wxWidgets Tessara aplication");
    EXPECT_EQ(caption, "About Tessara");
    EXPECT_TRUE(style & wxICON_INFORMATION);
    EXPECT_TRUE(style & wxOK);
}

TEST(StartUp, ExitClosesTheFrame) {
    auto* frame = new TessaraguiFrame("Tessara", wxPoint(50, 50), wxSize(450, 340));
    frame->Show(true);
    // A wxWeakRef becomes null once its window is deleted, which shows whether Exit really removed
    // the frame and its crystal view.
    const wxWeakRef<TessaraguiFrame> alive(frame);
    const wxWeakRef<DrawCrystalData> view(frame->crystalWindow());
    chooseMenu(*frame, ID_QUIT);
    deleteClosedWindows();
    EXPECT_FALSE(alive);
    EXPECT_FALSE(view);  // the crystal view goes with it
}

namespace {

// Runs the program with one argument; its standard output and exit status.
std::pair<std::string, int> runProgram(const std::string& argument) {
    std::string out;
    // popen runs the command through the shell, and "2>&1" collects the error output together with
    // standard output.
    FILE* pipe = popen((std::string(TESSARA_GUI) + " " + argument + " 2>&1").c_str(), "r");
    // A failed popen gives status -1, the same as a program that did not exit normally.
    if (!pipe) return {"", -1};
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = pclose(pipe);
    // The exit code counts only when the process exited normally; a signal also gives -1.
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

// --help and --version answer on the terminal without opening a window
// (they run with no display at all).
TEST(StartUp, HelpAndVersionPrintAndExit) {
    const auto [help, helpStatus] = runProgram("--help");
    EXPECT_EQ(helpStatus, 0);
    EXPECT_EQ(help.rfind("Usage: tessara [FILE|FOLDER]...", 0), 0u) << help;
    const auto [version, versionStatus] = runProgram("--version");
    EXPECT_EQ(versionStatus, 0);
    EXPECT_EQ(version.rfind("tessara ", 0), 0u) << version;
    // The shell runs two commands in turn. pclose reports the last one, `--help` with DISPLAY
    // empty, while the output holds both.
    const auto [noDisplay, noDisplayStatus] = runProgram("--version </dev/null; DISPLAY= " + std::string(TESSARA_GUI) + " --help");
    EXPECT_EQ(noDisplayStatus, 0) << noDisplay;
}

// Nothing loaded: a hint says how to start, and the command window stays
// empty. Files dropped onto the window load, and the hint goes.
TEST(StartUp, AnEmptyWindowHintsAndTakesDroppedFiles) {
    FrameUnderTest frame;
    wxWindow* hint = nullptr;
    // The hint is the static text whose label mentions "File/Open".
    for (wxWindow* child : frame->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child); text && fromWx(text->GetLabel()).find("File/Open") != std::string::npos)
            hint = text;
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->IsShown());
    EXPECT_EQ(commandText(*frame), "");

    ScratchDirectory scratch;
    const std::string path = (scratch.path() / "rutile.CIF").string();
    std::ofstream(path) << "data_r\n_cell_length_a 4.594\n_cell_length_b 4.594\n_cell_length_c 2.959\n"
                           "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                           "_symmetry_space_group_name_H-M 'P 42/m n m'\nloop_\n_atom_site_label\n"
                           "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nTi1 0 0 0\nO1 0.3053 0.3053 0\n";
    // Both the command window and the grid's inner window accept dropped files.
    for (wxWindow* target : {static_cast<wxWindow*>(frame->commandWindow()), frame->dataList()->GetGridWindow()}) {
        auto* drop = dynamic_cast<wxFileDropTarget*>(target->GetDropTarget());
        ASSERT_NE(drop, nullptr);
        wxArrayString files;
        files.Add(toWx(scratch.path().string()));  // a folder, as a file manager drops it
        EXPECT_TRUE(drop->OnDropFiles(0, 0, files));
    }
    // The same folder is dropped twice and its one file loads each time, giving two entries.
    ASSERT_EQ(frame->structures().size(), 2u);
    // The upper-case extension still counts as a CIF.
    EXPECT_EQ(frame->structures()[0].fileName, "rutile.CIF");
    EXPECT_FALSE(hint->IsShown());
}
