/*
 * Shows a modal save dialog for an SVG file, joins the chosen directory and file name with the
 * platform separator, and passes the path to `save` as UTF-8. A non-empty reason from `save` is
 * shown in an error box, and a cancelled dialog saves nothing.
 */
#include "view/svg_save_dialog.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

void saveSvgFromDialog(wxWindow* parent, const wxString& title, const wxString& defaultName,
                       const std::function<std::string(const std::string&)>& save) {
    wxFileDialog dialog(parent, title, wxEmptyString, defaultName, "SVG (*.svg)|*.svg", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string failed =
        save((dialog.GetDirectory() + wxFileName::GetPathSeparator() + dialog.GetFilename()).ToStdString(wxConvUTF8));
    if (!failed.empty()) wxMessageBox(wxString::FromUTF8(failed.c_str()), title, wxOK | wxICON_ERROR, parent);
}
