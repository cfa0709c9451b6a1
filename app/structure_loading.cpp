// Loading from the File/Open command: the unit of loading is the chosen file's
// directory, every file of it with the same extension.
#include <wx/filedlg.h>

#include "app/tessaragui_frame.h"
#include "app/wx_text.h"
#include "io/directory_scan.h"
#include "io/load_report.h"

void TessaraguiFrame::OnOpen(wxCommandEvent&) {
    wxFileDialog dialog(this, "Choose File :", wxEmptyString, wxEmptyString,
                        "All structure files (*.cif, *.xml, *.res, *.ins, *.gz)|*.cif;*.xml;*.res;*.ins;*.gz|"
                        "FOX files (*.xml)|*.xml|Cif files (*.cif)|*.cif",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK) return;
    const wxString name = dialog.GetFilename();
    const wxString directory = dialog.GetDirectory();
    bool known = false;
    for (const char* extension : {".xml", ".cif", ".res", ".ins", ".gz"})
        if (name.EndsWith(extension)) {
            scanDirectory(directory, wxString("*") + extension);
            known = true;
        }
    // A typed name that names no format: say so rather than load nothing silently.
    if (!known)
        appendToCommandWindow(fromWx(name) +
                              ": not loaded: File/Open reads the files of the chosen file's folder by its extension, "
                              "one of .cif, .xml, .res, .ins and .gz (lower case)\n");
    refreshDataList();
}

void TessaraguiFrame::scanDirectory(wxString directory, wxString pattern) {
    std::vector<std::string> skipped;
    for (const LoadedFile& file : ::scanDirectory(fromWx(directory), fromWx(pattern), &skipped)) addLoadedFile(file);
    for (const std::string& line : skipped) appendToCommandWindow(line + "\n");
}

void TessaraguiFrame::addLoadedFile(const LoadedFile& file) {
    const std::string problem = loadProblemLine(file.report);
    if (!problem.empty()) appendToCommandWindow(problem + "\n");
    LoadedStructure entry = file.structure;
    // The entry stays listed; commands on it give the file's reason.
    if (!loadSucceeded(file.report)) entry.unreadReason = loadFailureReason(file.report);
    addStructure(std::move(entry));
}
