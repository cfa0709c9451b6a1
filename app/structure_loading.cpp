// Loading from the File/Open command: the unit of loading is the chosen file's
// directory, every file of it with the same extension.
#include <wx/filedlg.h>

#include "app/tessaragui_frame.h"
#include "app/wx_text.h"
#include "io/directory_scan.h"
#include "io/load_report.h"
#include "io/structure_paths.h"
#include "app/command_line_loading.h"

#include <cctype>

void TessaraguiFrame::OnOpen(wxCommandEvent&) {
    // The toolkit's filters match case-sensitively: every case a file may use is listed.
    const auto anyCase = [](const std::vector<std::string>& extensions) {
        std::string patterns;
        for (const std::string& e : extensions) {
            std::string upper = e, capital = e;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            capital[0] = upper[0];
            for (const std::string& variant : {e, upper, capital}) patterns += (patterns.empty() ? "*." : ";*.") + variant;
        }
        return patterns;
    };
    const std::string all = anyCase({"cif", "xml", "res", "ins", "gz"});
    wxFileDialog dialog(this, "Choose File :", wxEmptyString, wxEmptyString,
                        toWx("All structure files (*.cif, *.xml, *.res, *.ins, *.gz)|" + all + "|FOX files (*.xml)|" +
                             anyCase({"xml"}) + "|Cif files (*.cif)|" + anyCase({"cif"})),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK) return;
    const wxString name = dialog.GetFilename();
    const wxString directory = dialog.GetDirectory();
    bool known = false;
    for (const char* extension : {".xml", ".cif", ".res", ".ins", ".gz"})
        if (name.EndsWith(extension)) {
            scanDirectory(directory, wxString("*") + extension);
            known = true;
        } else if (name.Lower().EndsWith(extension)) {
            // Another case (anatase.CIF): the folder's files of that extension, in any case.
            std::vector<std::string> paths;
            for (const std::string& file : listMatchingFiles(fromWx(directory), "*"))
                if (wxString(toWx(file)).Lower().EndsWith(extension)) paths.push_back(joinPath(fromWx(directory), file));
            for (const std::string& path : paths)
                for (const LoadedFile& file : loadStructureFiles(path)) addLoadedFile(file);
            known = true;
        }
    // A typed name that names no format: say so rather than load nothing silently.
    if (!known)
        appendToCommandWindow(fromWx(name) +
                              ": not loaded: File/Open reads the files of the chosen file's folder by its extension, "
                              "one of .cif, .xml, .res, .ins and .gz\n");
    refreshDataList();
}

void TessaraguiFrame::loadPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> problems;
    const std::vector<std::string> files = structureFilesIn(paths, problems);
    for (const std::string& problem : problems) appendToCommandWindow(problem + "\n");
    for (const std::string& path : files)
        for (const LoadedFile& file : loadStructureFiles(path)) addLoadedFile(file);
    refreshDataList();
}

void TessaraguiFrame::OnLoadBuiltInSet(wxCommandEvent&) {
    loadDefaultSet(*this);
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
