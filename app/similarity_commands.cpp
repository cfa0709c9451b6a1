// The five similarity commands: settings, the core's run, the matrix text and
// the cluster diagram.
#include "app/similarity_progress.h"
#include "app/tessaragui_frame.h"
#include "model/data_list_text.h"
#include "app/wx_text.h"
#include "io/run_log.h"
#include "similarity/matrix_text.h"
#include "view/draw_cluster.h"
#include "view/matrix_window.h"

void TessaraguiFrame::OnComputeFingerPrint(wxCommandEvent&) { runSimilarityCommand(SimilarityMethod::PdfModified); }
void TessaraguiFrame::OnComputePdf(wxCommandEvent&) { runSimilarityCommand(SimilarityMethod::Pdf); }
void TessaraguiFrame::OnComputeFingerPrint_a(wxCommandEvent&) { runSimilarityCommand(SimilarityMethod::DistanceAngle); }
void TessaraguiFrame::OnComputeHistogram(wxCommandEvent&) { runSimilarityCommand(SimilarityMethod::Histogram); }
void TessaraguiFrame::OnComputePowder(wxCommandEvent&) { runSimilarityCommand(SimilarityMethod::Powder); }
void TessaraguiFrame::OnComputeCumulativeHistogram(wxCommandEvent&) {
    runSimilarityCommand(SimilarityMethod::Cumulative);
}

void TessaraguiFrame::runSimilarityCommand(SimilarityMethod method) {
    const SimilarityMethodInfo& info = methodInfo(method);
    SimilaritySettings s = info.defaults;
    const std::string heading = std::string(info.title) + " settings";
    if (method == SimilarityMethod::Powder ? !showPowderSettings(s.powder, s.writeFingerPrints, heading)
                                           : !showSimilaritySettings(s.from, s.to, s.step, s.peakWidth,
                                                                     s.writeFingerPrints, s.includeHydrogens,
                                                                     s.methodOption, static_cast<int>(info.kind), heading))
        return;
    if (method == SimilarityMethod::Powder) powderSettings = s.powder;
    // Settings without a meaning (a step of 0, a range upside down) compute nothing.
    const std::string refusal = validateSettings(method, s);
    if (!refusal.empty()) {
        appendToCommandWindow("settings refused: " + refusal + "\n");
        return;
    }
    // The run works on its own copy, taken now.
    const std::vector<LoadedStructure> structures = loadedStructures;
    const SimilarityResult result = runSimilarityWithProgress(this, structures, method, s, progressDialogHook);
    if (!result.error.empty()) {
        appendToCommandWindow("settings refused: " + result.error + "\n");
        return;
    }
    if (result.cancelled) return;
    for (const std::string& problem : result.problems) appendToCommandWindow(problem + "\n");
    for (const std::string& failure : result.writeFailures) appendToCommandWindow(failure + "\n");
    const std::string logFailure = takeRunLogFailure();
    if (!logFailure.empty()) appendToCommandWindow(logFailure + "\n");
    printSimilarityMatrix(info.title, result.matrix);
}

namespace {

// Beyond this many structures the matrix text would take the command window
// minutes to lay out; a note says where the matrix is instead.
constexpr std::size_t largestPrintedMatrix = 500;

}  // namespace

void TessaraguiFrame::printSimilarityMatrix(const std::string& title, const SimilarityMatrix& matrix) {
    if (matrix.size() > largestPrintedMatrix) {
        const std::string n = std::to_string(matrix.size());
        appendToCommandWindow(title + ": the " + n + " x " + n +
                              " matrix is not printed here; File/Save matrix writes it (CSV or .npy) and the "
                              "cluster window draws it\n");
    } else {
        appendToCommandWindow(similarityMatrixText(title, matrix));
    }
    lastMatrix = matrix;
    lastTitle = title;
    lastNames.clear();
    for (const LoadedStructure& s : loadedStructures) lastNames.push_back(s.fileName);
    // The table of the matrix: opened with the first command, then showing the latest.
    if (matrixView) {
        matrixView->setMatrix(toWx(title + ": matrix"), lastMatrix, lastNames);
    } else if (!lastMatrix.empty()) {
        wxCommandEvent show;
        OnShowMatrix(show);
    }
    // The window owns its copy of the matrix and lives until the user closes it.
    // Below the main window, each further one a step down and right, so none hides the menus.
    int open = 0;
    for (wxWindow* child : GetChildren())
        if (dynamic_cast<DrawCluster*>(child)) ++open;
    const wxRect frame = GetRect();
    const wxPoint at(frame.GetLeft() + 24 * (open % 8), frame.GetBottom() + 10 + 24 * (open % 8));
    auto* cluster = new DrawCluster(this, toWx(title), at, wxSize(560, 400), matrix, lastNames);
    std::vector<std::string> tips;
    for (const LoadedStructure& s : loadedStructures) tips.push_back(structureSummary(s));
    cluster->setRowTips(std::move(tips));
    cluster->setPairHandler([this](int a, int b) { showPair(a, b); });
}
