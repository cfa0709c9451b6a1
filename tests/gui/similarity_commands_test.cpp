// The five similarity commands as menu commands on a small set of real CIF
// files: the matrix text the core makes for the same settings, a cluster window
// with the command's title, and commands that leave no trace.
#include <wx/progdlg.h>
#include <wx/timer.h>

#include <chrono>
#include <cmath>

#include "../crowded_p1.h"
#include "gui_test_support.h"
#include "similarity/matrix_text.h"
#include "similarity/similarity_run.h"

using namespace gui_test;
namespace fs = std::filesystem;

namespace {

// The five methods whose dialog uses the shared from/to layout; Powder is left out because its
// dialog has its own fields.
constexpr SimilarityMethod kMethods[] = {SimilarityMethod::PdfModified, SimilarityMethod::Pdf,
                                         SimilarityMethod::DistanceAngle, SimilarityMethod::Histogram,
                                         SimilarityMethod::Cumulative};

// Each test gets fresh salt CIFs in a scratch folder, scanned into a new frame, so a listed run
// starts from exactly three structures.
class SimilarityCommands : public testing::Test {
protected:
    void SetUp() override {
        writeSaltCifs(scratch.path());
        frame->scanDirectory(toWx(scratch.path().string()), "*.cif");
        frame->refreshDataList();
        ASSERT_EQ(frame->structures().size(), 3u);
    }

    // A missing log reads as size 0, the same as an empty one. Tests compare sizes before and
    // after a command, so a log that was never created counts as unchanged.
    std::uintmax_t logSize() const {
        std::error_code error;
        // The error_code overload reports a missing file through `error` instead of throwing.
        const std::uintmax_t size = fs::file_size(scratch.path() / "log.txt", error);
        return error ? 0 : size;
    }

    // Members are destroyed in reverse order, so the frame goes before the scratch folder it
    // scanned.
    ScratchDirectory scratch;
    FrameUnderTest frame;
};

}  // namespace

TEST_F(SimilarityCommands, EachCommandAppendsTheCoresMatrixAndOpensItsDiagram) {
    // Six methods here, Powder included, unlike kMethods.
    for (SimilarityMethod method : {SimilarityMethod::PdfModified, SimilarityMethod::Pdf, SimilarityMethod::DistanceAngle,
                                    SimilarityMethod::Histogram, SimilarityMethod::Cumulative, SimilarityMethod::Powder}) {
        const SimilarityMethodInfo& info = methodInfo(method);
        SCOPED_TRACE(info.title);
        const std::string before = commandText(*frame);
        const std::size_t windowsBefore = clusterWindows().size();
        wxString progressTitle;
        // Records the progress dialog's title, which must equal the command's title.
        frame->setProgressDialogHook([&](wxProgressDialog& dialog) { progressTitle = dialog.GetTitle(); });

        // OK with nothing typed, so the run uses info.defaults.
        wxTEST_DIALOG(chooseMenu(*frame, info.menuId), SettingsAnswer(wxID_OK));

        // Runs the core directly on the same structures and settings; the command's appended text
        // must match this result exactly.
        const SimilarityResult expected = runSimilarity(frame->structures(), method, info.defaults);
        // A run with errors or problems would make the text comparison meaningless, so the test
        // stops there.
        ASSERT_TRUE(expected.error.empty() && expected.problems.empty());
        EXPECT_EQ(appendedSince(*frame, before), similarityMatrixText(info.title, expected.matrix));
        EXPECT_EQ(progressTitle, info.title);
        const std::vector<DrawCluster*> windows = clusterWindows();
        ASSERT_EQ(windows.size(), windowsBefore + 1);
        EXPECT_EQ(windows.back()->GetTitle(), info.title);
        EXPECT_EQ(windows.back()->GetParent(), &*frame);
        EXPECT_EQ(windows.back()->GetSize(), wxSize(560, 400));
        EXPECT_EQ(windows.back()->similarityMatrix(), expected.matrix);
        // Three structures cluster in two merges, one fewer than the number of structures.
        EXPECT_EQ(windows.back()->mergePairs().size(), 2u);
    }
}

TEST_F(SimilarityCommands, EditedSettingsReachTheComputation) {
    const SimilarityMethodInfo& info = methodInfo(SimilarityMethod::Pdf);
    const std::string before = commandText(*frame);
    wxTEST_DIALOG(chooseMenu(*frame, info.menuId),
                  SettingsAnswer(wxID_OK, {{"from:", "2"}, {"to:", "6"}, {"resolution:", "0.02"}},
                                 {{"optimize", true}, {"write FP to file", true}}));
    // Mirrors the typed edits onto the defaults; the untouched peak width keeps its default value.
    SimilaritySettings settings = info.defaults;
    settings.from = 2;
    settings.to = 6;
    settings.step = 0.02;
    settings.methodOption = true;
    settings.writeFingerPrints = true;
    const SimilarityResult expected = runSimilarity(frame->structures(), SimilarityMethod::Pdf, settings);
    EXPECT_EQ(appendedSince(*frame, before), similarityMatrixText(info.title, expected.matrix));
    // Ticking "write FP to file" for Pdf writes one file per structure into the working directory,
    // so three structures give PDF0 to PDF2.
    for (const char* file : {"PDF0.txt", "PDF1.txt", "PDF2.txt"}) EXPECT_TRUE(fs::exists(file)) << file;
}

// Each case types one input that must be refused: a zero resolution, a negative peak width,
// letters in d-size, and a `from` above `to`.
TEST_F(SimilarityCommands, RefusedSettingsComputeNothing) {
    const struct {
        SimilarityMethod method;
        std::map<std::string, std::string> typed;
    } cases[] = {
        {SimilarityMethod::PdfModified, {{"resolution:", "0"}}},
        {SimilarityMethod::DistanceAngle, {{"peak width:", "-1"}}},
        {SimilarityMethod::Histogram, {{"d-size:", "abc"}}},
        {SimilarityMethod::Cumulative, {{"from:", "8"}, {"to:", "4"}}},
    };
    for (const auto& c : cases) {
        const SimilarityMethodInfo& info = methodInfo(c.method);
        SCOPED_TRACE(info.title);
        const std::string before = commandText(*frame);
        const std::uintmax_t logBefore = logSize();
        wxTEST_DIALOG(chooseMenu(*frame, info.menuId), SettingsAnswer(wxID_OK, c.typed));
        const std::string appended = appendedSince(*frame, before);
        // rfind with position 0 only matches at the start, so this checks that the appended text
        // is prefixed.
        EXPECT_EQ(appended.rfind("settings refused: ", 0), 0u) << appended;
        // The only newline is the last character, so the refusal is exactly one line.
        EXPECT_EQ(appended.find('\n'), appended.size() - 1) << "one line";
        EXPECT_TRUE(clusterWindows().empty());
        // A refused run must not write to the log either.
        EXPECT_EQ(logSize(), logBefore);
    }
}

TEST_F(SimilarityCommands, CancelledSettingsLeaveNoTrace) {
    for (SimilarityMethod method : kMethods) {
        const SimilarityMethodInfo& info = methodInfo(method);
        SCOPED_TRACE(info.title);
        const std::string before = commandText(*frame);
        const std::uintmax_t logBefore = logSize();
        // Edits and a ticked fingerprint box are typed, then Cancel is pressed, so nothing of them
        // may take effect.
        wxTEST_DIALOG(chooseMenu(*frame, info.menuId),
                      SettingsAnswer(wxID_CANCEL, {{"to:", "4"}}, {{"write FP to file", true}}));
        EXPECT_EQ(commandText(*frame), before);
        EXPECT_TRUE(clusterWindows().empty());
        EXPECT_EQ(logSize(), logBefore);
    }
    // The fingerprint box was ticked but cancelled, so no fingerprint file may appear.
    EXPECT_FALSE(fs::exists("FP0.txt"));
}

// The progress dialog's Cancel button, pressed as the run starts.
TEST_F(SimilarityCommands, CancelInTheProgressDialogLeavesNoTrace) {
    for (SimilarityMethod method : kMethods) {
        const SimilarityMethodInfo& info = methodInfo(method);
        SCOPED_TRACE(info.title);
        bool pressed = false;
        // The hook runs when the progress dialog is shown. It sends a button event to that
        // dialog's Cancel button before any work is reported.
        frame->setProgressDialogHook([&](wxProgressDialog& dialog) {
            wxWindow* cancel = dialog.FindWindow(wxID_CANCEL);
            ASSERT_NE(cancel, nullptr);
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(cancel);
            // ProcessWindowEvent returns true only if some handler took the click, so `pressed`
            // proves Cancel was actually handled.
            pressed = cancel->ProcessWindowEvent(click);
        });
        const std::string before = commandText(*frame);
        const std::uintmax_t logBefore = logSize();
        wxTEST_DIALOG(chooseMenu(*frame, info.menuId), SettingsAnswer(wxID_OK));
        EXPECT_TRUE(pressed);
        EXPECT_EQ(commandText(*frame), before);
        EXPECT_TRUE(clusterWindows().empty());
        EXPECT_EQ(logSize(), logBefore);
    }
}

// Cancel pressed while one large structure is being described: the command
// returns within a second, leaving no trace.
TEST_F(SimilarityCommands, CancelDuringOneLongStructureReturnsQuickly) {
    // One large structure makes a single distance-angle description take seconds, so Cancel
    // arrives in the middle of it.
    frame->addStructure(crowdedP1Structure());  // seconds of distance-angle work
    frame->refreshDataList();
    using Clock = std::chrono::steady_clock;
    Clock::time_point pressedAt{};
    // The timer fires 500 ms after the progress dialog appears, while the long structure is still
    // being described.
    wxTimer timer;
    wxProgressDialog* shown = nullptr;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // If the dialog or its Cancel button cannot be found, no click is sent and `pressedAt`
        // stays at its zero value.
        wxWindow* cancel = shown ? shown->FindWindow(wxID_CANCEL) : nullptr;
        if (!cancel) return;
        wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
        click.SetEventObject(cancel);
        // The time is taken just before the click, so the measured interval covers the whole path
        // from Cancel to the command's return.
        pressedAt = Clock::now();
        cancel->ProcessWindowEvent(click);
    });
    frame->setProgressDialogHook([&](wxProgressDialog& dialog) {
        shown = &dialog;
        timer.StartOnce(500);
    });
    const std::string before = commandText(*frame);
    wxTEST_DIALOG(chooseMenu(*frame, methodInfo(SimilarityMethod::DistanceAngle).menuId), SettingsAnswer(wxID_OK));
    const Clock::time_point returnedAt = Clock::now();
    // A default time_point means the timer handler never sent the click.
    ASSERT_NE(pressedAt, Clock::time_point{}) << "Cancel was never pressed";
    // The command must return less than a second after Cancel, even though the structure's work
    // takes seconds.
    EXPECT_LT(std::chrono::duration<double>(returnedAt - pressedAt).count(), 1.0);
    EXPECT_EQ(commandText(*frame), before);
    EXPECT_TRUE(clusterWindows().empty());
}

TEST(SimilarityCommandsWithoutStructures, AnEmptyListGivesAnEmptyMatrixAndDiagram) {
    ScratchDirectory scratch;
    FrameUnderTest frame;
    const SimilarityMethodInfo& info = methodInfo(SimilarityMethod::Histogram);
    wxTEST_DIALOG(chooseMenu(*frame, info.menuId), SettingsAnswer(wxID_OK));
    // No structures loaded, so the whole command window holds exactly the matrix text for an empty
    // matrix.
    EXPECT_EQ(commandText(*frame), similarityMatrixText(info.title, {}));
    const std::vector<DrawCluster*> windows = clusterWindows();
    ASSERT_EQ(windows.size(), 1u);
    windows[0]->Refresh();
    // Update forces the pending paint to happen now, so drawing an empty cluster diagram runs
    // inside the test.
    windows[0]->Update();  // paints now: nothing to cluster must still draw
}

// Beyond 500 structures the command window gets a note, not minutes of text layout.
TEST(SimilarityCommandsMany, AMatrixBeyond500StructuresIsANoteNotText) {
    ScratchDirectory scratch;
    FrameUnderTest frame;
    for (int i = 0; i < 501; ++i) {
        char cell[16];
        // Cell lengths run from 4.000 (i = 0) to 5.000 (i = 500) in steps of 0.002, so every file
        // gets a different cell.
        std::snprintf(cell, sizeof cell, "%.3f", 4.0 + 0.002 * i);
        // Names s1000 to s1500 all have the same width.
        std::ofstream(scratch.path() / ("s" + std::to_string(1000 + i) + ".cif"))
            << "data_s\n_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a " << cell << "\n_cell_length_b " << cell
            << "\n_cell_length_c " << cell
            << "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n"
               "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nNa1 0 0 0\nCl1 0.5 0.5 0.5\n";
    }
    frame->scanDirectory(toWx(scratch.path().string()), "*.cif");
    // No refreshDataList call here; the count is read from structures() directly.
    ASSERT_EQ(frame->structures().size(), 501u);
    const std::string before = commandText(*frame);
    const SimilarityMethodInfo& info = methodInfo(SimilarityMethod::Histogram);
    wxTEST_DIALOG(chooseMenu(*frame, info.menuId), SettingsAnswer(wxID_OK));
    // With 501 structures the command window gets this single note instead of the printed matrix.
    EXPECT_EQ(appendedSince(*frame, before),
              std::string(info.title) + ": the 501 x 501 matrix is not printed here; File/Save matrix writes it (CSV "
                                        "or .npy) and the cluster window draws it\n");
    ASSERT_FALSE(clusterWindows().empty());
    // The note replaces only the text; the cluster window still receives the full 501 x 501
    // matrix.
    EXPECT_EQ(clusterWindows().back()->similarityMatrix().size(), 501u);
}

// A listed entry whose file failed (binary bytes) is named with its file's
// reason when compared, never blamed on the empty cell it has.
TEST(SimilarityCommandsUnread, AFailedFileGivesItsOwnReason) {
    ScratchDirectory scratch;
    writeSaltCifs(scratch.path());
    // The length-taking string constructor keeps the embedded zero bytes, which a plain C string
    // would cut off.
    std::ofstream(scratch.path() / "binary.cif", std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    FrameUnderTest frame;
    frame->scanDirectory(toWx(scratch.path().string()), "*.cif");
    frame->refreshDataList();
    // The unreadable file is still listed, giving four entries beside the three salts.
    ASSERT_EQ(frame->structures().size(), 4u);
    const std::string before = commandText(*frame);
    wxTEST_DIALOG(chooseMenu(*frame, methodInfo(SimilarityMethod::Histogram).menuId), SettingsAnswer(wxID_OK));
    const std::string appended = appendedSince(*frame, before);
    EXPECT_NE(appended.find("binary.cif: not read (binary data, not a text file), so it has no fingerprint\n"),
              std::string::npos)
        << appended;
    // The report must not attribute the failure to the entry's cell.
    EXPECT_EQ(appended.find("cell"), std::string::npos) << appended;
}

// The powder command's dialog shows its own settings, with units, and what is
// typed there reaches the computation.
TEST_F(SimilarityCommands, PowderSettingsReachTheComputation) {
    const SimilarityMethodInfo& info = methodInfo(SimilarityMethod::Powder);
    const std::string before = commandText(*frame);
    SeenDialog seen;
    wxTEST_DIALOG(chooseMenu(*frame, info.menuId),
                  SettingsAnswer(wxID_OK, {{"peak width (FWHM):", "0.25"}, {"2-theta to:", "40"}}, {}, &seen));
    SimilaritySettings typed = info.defaults;
    typed.powder.fwhm = 0.25;
    typed.powder.twoThetaMax = 40;
    const SimilarityResult expected = runSimilarity(frame->structures(), SimilarityMethod::Powder, typed);
    EXPECT_EQ(appendedSince(*frame, before), similarityMatrixText(info.title, expected.matrix));
    // The first four controls are the title heading, the wavelength label, its field and its unit.
    const std::vector<std::string> shown(seen.controls.begin(), seen.controls.begin() + 4);
    EXPECT_EQ(shown, (std::vector<std::string>{"Powder pattern similarity settings", "wavelength:", "[1.5406]",
                                               "\xc3\x85"}));
}
