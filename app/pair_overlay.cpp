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
#include "scene/view_problem.h"
#include "view/draw_crystal_data.h"
#include "view/matrix_window.h"

namespace {

constexpr int kShowColumn = 2;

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

bool TessaraguiFrame::setShown(int row, bool shown) {
    if (row < 0 || row >= dataGrid->GetNumberRows() || row >= static_cast<int>(loadedStructures.size())) return false;
    const LoadedStructure& entry = loadedStructures[static_cast<std::size_t>(row)];
    const bool isShown = dataGrid->GetCellValue(row, kShowColumn) == "TRUE";
    if (shown == isShown) return true;
    if (!shown) {
        dataGrid->SetCellValue(row, kShowColumn, "FALSE");
        crystalView->hideStructure(entry.id());
        dataGrid->SetCellBackgroundColour(row, kShowColumn, *wxWHITE);
        dataGrid->ForceRefresh();
        return true;
    }
    // A structure whose file failed has no cell to draw in; it would leave
    // the view's centre undefined for every other structure.
    const std::string problem = viewProblem(entry, entry.unreadReason);
    if (!problem.empty()) {
        const std::string line = entry.fileName + ": not shown: " + problem;
        SetStatusText(toWx(line));
        appendToCommandWindow(line + "\n");
        return false;
    }
    RgbColour colour;
    // Refused (ten are shown): the cell stays "FALSE".
    if (!crystalView->showStructure(entry, colour, entry.fileName)) {
        SetStatusText(toWx(entry.fileName + ": not shown: the crystal view shows ten structures at most"));
        return false;
    }
    dataGrid->SetCellValue(row, kShowColumn, "TRUE");
    dataGrid->SetCellBackgroundColour(
        row, kShowColumn,
        wxColour(static_cast<unsigned char>(colour.red), static_cast<unsigned char>(colour.green),
                 static_cast<unsigned char>(colour.blue)));
    dataGrid->ForceRefresh();
    return true;
}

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
