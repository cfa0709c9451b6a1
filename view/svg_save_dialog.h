#pragma once

#include <functional>
#include <string>

#include <wx/string.h>

class wxWindow;

// Asks where to save an SVG picture and saves it there with `save`, which
// returns "" or the reason it failed; a failure is shown to the user.
void saveSvgFromDialog(wxWindow* parent, const wxString& title, const wxString& defaultName,
                       const std::function<std::string(const std::string&)>& save);
