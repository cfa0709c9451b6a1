// The settings dialog every similarity command shows first.
#include <climits>
#include <cmath>
#include <cstdlib>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/tessaragui_frame.h"
#include "app/wx_text.h"

namespace {

// The range shows as whole ångströms; the value is truncated toward zero.
wxString wholeNumberText(double value) {
    // NaN shows as 0. Other values are cut toward zero and held in the int range: 12.9 gives "12",
    // −3.7 gives "−3", and 1e12 gives INT_MAX.
    const double whole = std::isnan(value) ? 0.0 : std::trunc(value);
    const int shown = whole >= INT_MAX ? INT_MAX : whole <= INT_MIN ? INT_MIN : static_cast<int>(whole);
    return wxString::Format("%d", shown);
}

// strtod semantics: the longest numeric prefix, 0 when there is none; what
// follows (a unit, say) is ignored.
double numberOf(const wxTextCtrl* field) { return std::strtod(fromWx(field->GetValue()).c_str(), nullptr); }

// The layout every settings dialog shares: the command's heading, fields in
// rows of label, field and unit, check boxes, OK and Cancel side by side.
class SettingsForm {
public:
    // The dialog is a member, so it and every control on it live as long as the form; callers read
    // their controls after ask() while the form is still in scope. The heading, when given, is the
    // first row.
    SettingsForm(wxWindow* parent, const std::string& heading)
        : dialog_(parent, -1, "Settings", wxDefaultPosition, wxDefaultSize, wxCAPTION, "set window"),
          sizer_(new wxBoxSizer(wxVERTICAL)) {
        if (!heading.empty()) add(new wxStaticText(&dialog_, wxID_ANY, toWx(heading)));
    }
    wxTextCtrl* field(const char* label, const wxString& text, const char* unit) {
        // The three-column grid is created on the first field and placed at that point in the
        // column, so fields sit in one block. Check boxes are added straight to the outer sizer,
        // below the block when added after it.
        if (!fields_) {
            fields_ = new wxFlexGridSizer(3, wxSize(6, 2));
            fields_->AddGrowableCol(1);
            sizer_->Add(fields_, 0, wxALL | wxEXPAND, 3);
        }
        fields_->Add(new wxStaticText(&dialog_, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto* control = new wxTextCtrl(&dialog_, wxID_ANY, text);
        fields_->Add(control, 1, wxEXPAND);
        // Units are UTF-8 byte strings (Å, °), so they are converted explicitly, while labels are
        // plain ASCII.
        fields_->Add(new wxStaticText(&dialog_, wxID_ANY, wxString::FromUTF8(unit)), 0, wxALIGN_CENTER_VERTICAL);
        return control;
    }
    wxCheckBox* box(const char* label, bool value) {
        auto* control = new wxCheckBox(&dialog_, wxID_ANY, label);
        control->SetValue(value);
        add(control);
        return control;
    }
    // True when closed with OK.
    bool ask() {
        auto* okButton = new wxButton(&dialog_, wxID_OK, "OK");
        okButton->SetDefault();  // Return in a field accepts, as users expect
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->Add(okButton, 0, wxALL, 3);
        buttons->Add(new wxButton(&dialog_, wxID_CANCEL, "Cancel"), 0, wxALL, 3);
        sizer_->Add(buttons, 0, wxALIGN_RIGHT);
        dialog_.SetSizer(sizer_);
        // Wide enough for the title and the heading to show whole.
        sizer_->SetMinSize(wxSize(260, -1));
        sizer_->Fit(&dialog_);
        sizer_->SetSizeHints(&dialog_);
        return dialog_.ShowModal() == wxID_OK;
    }

private:
    void add(wxWindow* control) { sizer_->Add(control, 0, wxALL, 3); }

    wxDialog dialog_;
    wxBoxSizer* sizer_;
    wxFlexGridSizer* fields_ = nullptr;
};

// With %g, six significant digits show: 1.5406 gives "1.5406", and 1234567 gives "1.23457e+06".
wxString numberText(double value) { return wxString::Format("%g", value); }

}  // namespace

// Cancel returns false and leaves every argument as it came in. OK overwrites all seven numbers
// and the check box, with no range checks here; the callers validate. A field reading "1.54 Å"
// gives 1.54, and "abc" gives 0.
bool TessaraguiFrame::showPowderSettings(PowderSettings& settings, bool& writeFingerPrints, const std::string& heading) {
    SettingsForm form(this, heading);
    wxTextCtrl* wavelength = form.field("wavelength:", numberText(settings.wavelength), "\xc3\x85");
    wxTextCtrl* from = form.field("2-theta from:", numberText(settings.twoThetaMin), "\xc2\xb0");
    wxTextCtrl* to = form.field("2-theta to:", numberText(settings.twoThetaMax), "\xc2\xb0");
    wxTextCtrl* step = form.field("2-theta step:", numberText(settings.step), "\xc2\xb0");
    wxTextCtrl* fwhm = form.field("peak width (FWHM):", numberText(settings.fwhm), "\xc2\xb0");
    wxTextCtrl* b = form.field("B:", numberText(settings.b), "\xc3\x85\xc2\xb2");
    wxTextCtrl* triangle = form.field("triangle width:", numberText(settings.triangleWidth), "\xc2\xb0");
    wxCheckBox* writeBox = form.box("write pattern to file", writeFingerPrints);
    if (!form.ask()) return false;
    settings.wavelength = numberOf(wavelength);
    settings.twoThetaMin = numberOf(from);
    settings.twoThetaMax = numberOf(to);
    settings.step = numberOf(step);
    settings.fwhm = numberOf(fwhm);
    settings.b = numberOf(b);
    settings.triangleWidth = numberOf(triangle);
    writeFingerPrints = writeBox->GetValue();
    return true;
}

bool TessaraguiFrame::showSimilaritySettings(double& from, double& to, double& step, double& peakWidth,
                                             bool& writeFingerPrints, bool& includeHydrogens, bool& methodOption,
                                             int kind, const std::string& heading) {
    // Profile and Pdf get a peak-width field and call the step a resolution. Histogram's extra box
    // is "use weights" and Pdf's is "optimize"; the other kinds get no option box.
    const bool gaussian = kind == static_cast<int>(SettingsKind::Profile) || kind == static_cast<int>(SettingsKind::Pdf);
    const char* optionLabel = kind == static_cast<int>(SettingsKind::Histogram) ? "use weights"
                              : kind == static_cast<int>(SettingsKind::Pdf)     ? "optimize"
                                                                                : nullptr;

    SettingsForm form(this, heading);
    wxTextCtrl* fromField = form.field("from:", wholeNumberText(from), "\xc3\x85");
    wxTextCtrl* toField = form.field("to:", wholeNumberText(to), "\xc3\x85");
    // %f shows six decimals: a step of 0.05 appears as "0.050000".
    wxTextCtrl* stepField = form.field(gaussian ? "resolution:" : "d-size:", wxString::Format("%f", step), "\xc3\x85");
    wxTextCtrl* peakWidthField =
        gaussian ? form.field("peak width:", wxString::Format("%f", peakWidth), "\xc3\x85\xc2\xb2") : nullptr;
    wxCheckBox* optionBox = optionLabel ? form.box(optionLabel, methodOption) : nullptr;
    wxCheckBox* hydrogensBox = form.box("include Hydrogens", includeHydrogens);
    wxCheckBox* writeBox = form.box("write FP to file", writeFingerPrints);
    if (!form.ask()) return false;

    // The peak width and the option are overwritten only when their controls were shown, so other
    // kinds keep the values passed in.
    if (peakWidthField) peakWidth = numberOf(peakWidthField);
    writeFingerPrints = writeBox->GetValue();
    includeHydrogens = hydrogensBox->GetValue();
    if (optionBox) methodOption = optionBox->GetValue();
    // From and to show truncated but are read back in full, so a typed 2.5 stays 2.5; an untouched
    // field gives the truncated value, not the original.
    from = numberOf(fromField);
    to = numberOf(toField);
    step = numberOf(stepField);
    return true;
}

bool TessaraguiFrame::askPictureSize(int& width, int& height) {
    SettingsForm form(this, "Picture size");
    wxTextCtrl* widthField = form.field("width:", wxString::Format("%d", width), "pixels");
    wxTextCtrl* heightField = form.field("height:", wxString::Format("%d", height), "pixels");
    if (!form.ask()) return false;
    // Cast to int, so a typed 1920.7 becomes 1920 and text without a leading number becomes 0;
    // OnSavePicture then rejects sides below 1.
    width = static_cast<int>(numberOf(widthField));
    height = static_cast<int>(numberOf(heightField));
    return true;
}
