// The settings dialog answered as a user would: what it shows for each kind of
// method, what OK reads back, and that Cancel changes nothing.
#include "gui_test_support.h"

using namespace gui_test;

namespace {

// Holds the seven values showSimilaritySettings takes by reference, so each case can state what
// goes in and what must come out as one aggregate.
struct Values {
    double from, to, step, peakWidth;
    bool writeFingerPrints, includeHydrogens, methodOption;
};

// Shows the dialog on `values`, answered by `answer`; returns what it returned.
bool show(TessaraguiFrame& frame, Values& v, SettingsKind kind, const SettingsAnswer& answer) {
    bool accepted = false;
    // wxTEST_DIALOG runs the call and answers the modal dialog it opens with `answer`. Because the
    // fields are passed by reference, whatever OK accepts is written straight back into `v`.
    wxTEST_DIALOG(accepted = frame.showSimilaritySettings(v.from, v.to, v.step, v.peakWidth, v.writeFingerPrints,
                                                          v.includeHydrogens, v.methodOption, static_cast<int>(kind)),
                  answer);
    return accepted;
}

// Uses EXPECT rather than ASSERT, so one mismatching field still lets the others report. The
// doubles use EXPECT_DOUBLE_EQ because they come back parsed from text.
void expectValues(const Values& actual, const Values& expected) {
    EXPECT_DOUBLE_EQ(actual.from, expected.from);
    EXPECT_DOUBLE_EQ(actual.to, expected.to);
    EXPECT_DOUBLE_EQ(actual.step, expected.step);
    EXPECT_DOUBLE_EQ(actual.peakWidth, expected.peakWidth);
    EXPECT_EQ(actual.writeFingerPrints, expected.writeFingerPrints);
    EXPECT_EQ(actual.includeHydrogens, expected.includeHydrogens);
    EXPECT_EQ(actual.methodOption, expected.methodOption);
}

// Copies a method's defaults from methodInfo in the struct's field order. The result serves both
// as the dialog's input and as the expected output.
Values defaultsOf(SimilarityMethod method) {
    const SimilaritySettings& d = methodInfo(method).defaults;
    return {d.from, d.to, d.step, d.peakWidth, d.writeFingerPrints, d.includeHydrogens, d.methodOption};
}

}  // namespace

TEST(SettingsDialog, ShowsTheControlsOfEachKindWithTheCommandsDefaults) {
    using C = std::vector<std::string>;
    // Every kind ends with these two checkboxes and two buttons. As SeenDialog records controls,
    // "[ ]" or "[x]" is a checkbox with its state, "[..]" holds a text field's contents, and
    // "(..)" is a button.
    const C tail = {"[ ] include Hydrogens", "[ ] write FP to file", "(OK)", "(Cancel)"};
    // A follows each length field and A2 follows the peak width. They are kept as raw bytes so the
    // comparison is byte for byte.
    const std::string A = "\xc3\x85", A2 = "\xc3\x85\xc2\xb2";  // the units after the fields
    // Appends the shared tail to a kind's leading controls. `head` is taken by value, so each case
    // builds its own vector.
    const auto with = [&](C head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // The from/to fields show whole numbers ("[0]", "[10]"), while step and width show six
    // decimals. Only Pdf adds "optimize", and the two histogram kinds show "d-size" and "use
    // weights" instead of a resolution and a peak width.
    const struct {
        SimilarityMethod method;
        C shown;
    } cases[] = {
        {SimilarityMethod::PdfModified, with({"from:", "[0]", A, "to:", "[10]", A, "resolution:", "[0.010000]", A,
                                              "peak width:", "[0.100000]", A2})},
        {SimilarityMethod::Pdf, with({"from:", "[0]", A, "to:", "[10]", A, "resolution:", "[0.010000]", A,
                                      "peak width:", "[0.100000]", A2, "[ ] optimize"})},
        {SimilarityMethod::DistanceAngle, with({"from:", "[0]", A, "to:", "[10]", A, "resolution:", "[0.100000]", A,
                                                "peak width:", "[1.000000]", A2})},
        {SimilarityMethod::Histogram,
         with({"from:", "[0]", A, "to:", "[10]", A, "d-size:", "[0.200000]", A, "[x] use weights"})},
        {SimilarityMethod::Cumulative,
         with({"from:", "[0]", A, "to:", "[10]", A, "d-size:", "[0.200000]", A, "[x] use weights"})},
    };
    // One frame serves every case. The final empty commandText check therefore covers all five
    // dialogs together.
    FrameUnderTest frame;
    for (const auto& c : cases) {
        SCOPED_TRACE(methodInfo(c.method).title);
        Values values = defaultsOf(c.method);
        SeenDialog seen;
        EXPECT_TRUE(show(*frame, values, methodInfo(c.method).kind, SettingsAnswer(wxID_OK, {}, {}, &seen)));
        EXPECT_EQ(seen.controls, c.shown);
        EXPECT_EQ(seen.title, "Settings");
        EXPECT_EQ(seen.name, "set window");
        // None of these three style bits may be set on the settings dialog.
        EXPECT_EQ(seen.style & (wxCLOSE_BOX | wxRESIZE_BORDER | wxSYSTEM_MENU), 0);
        // Pressing OK on untouched fields returns the defaults unchanged. The whole-number display
        // of from/to loses nothing here, because the defaults 0 and 10 are already whole.
        expectValues(values, defaultsOf(c.method));  // OK on untouched fields returns the defaults
    }
    EXPECT_EQ(commandText(*frame), "");
}

// The value 7 is not one of the kinds this file names. The dialog falls back to the histogram
// fields and shows no option checkbox, even though methodOption is true on input.
TEST(SettingsDialog, AnUnknownKindShowsTheHistogramFieldsWithoutAnOption) {
    FrameUnderTest frame;
    Values values{0, 10, 0.2, -1, false, false, true};
    SeenDialog seen;
    // The return value is ignored; only the recorded layout is checked.
    show(*frame, values, static_cast<SettingsKind>(7), SettingsAnswer(wxID_OK, {}, {}, &seen));
    const std::string A = "\xc3\x85";
    EXPECT_EQ(seen.controls, (std::vector<std::string>{"from:", "[0]", A, "to:", "[10]", A, "d-size:", "[0.200000]", A,
                                                       "[ ] include Hydrogens", "[ ] write FP to file", "(OK)",
                                                       "(Cancel)"}));
}

TEST(SettingsDialog, OkReadsBackWhatTheFieldsHold) {
    const struct {
        const char* what;
        SettingsKind kind;
        Values given;
        // Keys are field labels, and each value replaces that field's text before OK.
        std::map<std::string, std::string> typed;
        // Keys are checkbox labels without their "[ ]" prefix, each set to the given state.
        std::map<std::string, bool> ticked;
        // Worked examples: a `from` of 2.7 shows as "[2]" and comes back as 2.0. A `from` of -2.7
        // comes back as -2.0, truncated toward zero and not floored to -3. "1.5" followed by the
        // unit reads 1.5, and "abc" reads 0.
        Values returned;
    } cases[] = {
        {"the range shows and returns whole numbers", SettingsKind::Profile, {2.7, 9.9, 0.01, 0.1, false, false, true},
         {}, {}, {2.0, 9.0, 0.01, 0.1, false, false, true}},
        {"negative ranges truncate toward zero", SettingsKind::Profile, {-2.7, 10, 0.01, 0.1, false, false, false},
         {}, {}, {-2.0, 10, 0.01, 0.1, false, false, false}},
        {"typed numbers, a unit after them, letters", SettingsKind::Pdf, {0, 10, 0.01, 0.1, false, false, false},
         {{"from:", "1.5 \xc3\x85"}, {"to:", "abc"}, {"resolution:", "0.05"}, {"peak width:", "0.2"}},
         {{"optimize", true}, {"include Hydrogens", true}, {"write FP to file", true}},
         {1.5, 0.0, 0.05, 0.2, true, true, true}},
        {"empty fields read 0", SettingsKind::Histogram, {0, 10, 0.2, -1, false, false, true},
         {{"to:", ""}, {"d-size:", ""}}, {{"use weights", false}}, {0, 0, 0, -1, false, false, false}},
        {"a histogram leaves the peak width alone", SettingsKind::Histogram, {0, 10, 0.2, -1, false, false, true},
         {{"d-size:", "0.25"}}, {}, {0, 10, 0.25, -1, false, false, true}},
        {"a profile leaves the method option alone", SettingsKind::Profile, {0, 10, 0.1, 1.0, false, false, false},
         {}, {{"include Hydrogens", true}}, {0, 10, 0.1, 1.0, false, true, false}},
    };
    FrameUnderTest frame;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Values values = c.given;
        EXPECT_TRUE(show(*frame, values, c.kind, SettingsAnswer(wxID_OK, c.typed, c.ticked)));
        expectValues(values, c.returned);
    }
}

// Each kind gets edits typed into every label this test uses, including labels that kind lacks,
// and then Cancel.
TEST(SettingsDialog, CancelChangesNothingAndPrintsNothing) {
    FrameUnderTest frame;
    for (SettingsKind kind : {SettingsKind::Profile, SettingsKind::Histogram, SettingsKind::Pdf}) {
        // With these values the dialog would show 2 and 9; Cancel must hand back 2.7 and 9.9
        // untouched.
        const Values given{2.7, 9.9, 0.01, 0.1, false, true, false};
        Values values = given;
        EXPECT_FALSE(show(*frame, values, kind,
                          SettingsAnswer(wxID_CANCEL, {{"from:", "5"}, {"resolution:", "1"}, {"d-size:", "1"}},
                                         {{"include Hydrogens", false}, {"optimize", true}, {"use weights", true}})));
        // Exactly as given: not even the shown, truncated range comes back.
        EXPECT_EQ(values.from, given.from);
        // EXPECT_EQ instead of DOUBLE_EQ, so the value must be bit for bit identical to what was
        // given.
        EXPECT_EQ(values.to, given.to);
        expectValues(values, given);
    }
    // Neither a cancelled dialog nor the ignored labels may write to the command window.
    EXPECT_EQ(commandText(*frame), "");
}

// A command's dialog names the command above its fields, and the title shows whole.
TEST(SettingsDialog, NamesTheCommandAndShowsItsTitleWhole) {
    FrameUnderTest frame;
    Values values = defaultsOf(SimilarityMethod::Histogram);
    SeenDialog seen;
    // The extra string argument is the command's title, which the dialog shows as its first
    // control above the fields.
    wxTEST_DIALOG(
        EXPECT_TRUE(frame->showSimilaritySettings(values.from, values.to, values.step, values.peakWidth,
                                                  values.writeFingerPrints, values.includeHydrogens,
                                                  values.methodOption, static_cast<int>(SettingsKind::Histogram),
                                                  "Histogram similarity settings")),
        SettingsAnswer(wxID_OK, {}, {}, &seen));
    ASSERT_FALSE(seen.controls.empty());
    EXPECT_EQ(seen.controls.front(), "Histogram similarity settings");
}
