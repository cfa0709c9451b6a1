// From a number to its two structures: a click on a matrix cell, a heat-map
// cell or a merge bar shows the pair alone in the crystal view, with what it
// is in the status bar.
#include <wx/grid.h>

#include <cmath>
#include <cstdio>

#include "app/tessaragui_frame.h"
#include "app/wx_text.h"
#include "matching/structure_match.h"
#include "model/data_list_text.h"
#include "view/draw_crystal_data.h"
#include "view/matrix_window.h"

namespace {

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Whether the two are one crystal, in ångströms, as `tessara-cli match` says
// it: the verdict, and why when they differ.
std::pair<std::string, std::string> matchVerdict(const CrystalStructure& a, const CrystalStructure& b) {
    CrystalStructure first = a, second = b;
    const MatchResult match = matchStructures(first, second);
    if (!match.problem.empty()) return {"not matched", match.problem};
    if (match.same)
        return {"the same crystal, RMS " + formatted("%.3f", match.rms) + " \xc3\x85 (largest " +
                    formatted("%.3f", match.largest) + " \xc3\x85)",
                ""};
    return {"different crystals", match.reason};
}

}  // namespace

bool TessaraguiFrame::showPair(int first, int second) {
    const int count = static_cast<int>(loadedStructures.size());
    if (first < 0 || second < 0 || first >= count || second >= count) return false;
    for (int row = 0; row < dataGrid->GetNumberRows(); ++row) setShown(row, false);
    if (!setShown(first, true) || (second != first && !setShown(second, true))) return false;

    const LoadedStructure& a = loadedStructures[static_cast<std::size_t>(first)];
    const LoadedStructure& b = loadedStructures[static_cast<std::size_t>(second)];
    // The answers first (the distance, the matcher's verdict), then what the
    // two are, then why they differ: a status line is cut at its end.
    std::string text;
    if (std::size_t(first) < lastMatrix.size() && std::size_t(second) < lastMatrix.size()) {
        const float d = lastMatrix[std::size_t(first)][std::size_t(second)];
        text = (std::isnan(d) ? std::string("not a number") : formatted("%.4f", d)) + " (" + lastTitle + "); ";
    }
    if (second == first) {
        text += structureShortSummary(a);
    } else {
        const auto [verdict, reason] = matchVerdict(a, b);
        text += verdict + ": " + structureShortSummary(a) + " and " + structureShortSummary(b) +
                (reason.empty() ? std::string() : "; " + reason);
    }
    // In the crystal view's status bar too, where the eye is after the click.
    SetStatusText(toWx(text));
    if (crystalView->GetStatusBar()) crystalView->SetStatusText(toWx(text));
    return true;
}

void TessaraguiFrame::OnShowMatrix(wxCommandEvent&) {
    if (lastMatrix.empty()) {
        appendToCommandWindow("no matrix to show: run a similarity command first\n");
        return;
    }
    if (matrixView) {
        matrixView->Raise();
        return;
    }
    matrixView = new MatrixWindow(this, toWx(lastTitle + ": matrix"), lastMatrix, lastNames);
    matrixView->setPairHandler([this](int a, int b) { showPair(a, b); });
    matrixView->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        matrixView = nullptr;
        event.Skip();
    });
}
