// Settings are checked against what they mean: a run that could only give
// nonsense (every structure alike, NaN, a blame on the cells) is refused with
// the reason in terms of the setting, before anything is computed.
#include <gtest/gtest.h>

#include <fstream>

#include "cli_run.h"
#include "scratch_directory.h"
#include "similarity/similarity_settings.h"

TEST(SettingsMeaning, NonsenseIsRefusedWithTheSettingsReason) {
    ScratchDirectory dir;
    // A two-atom P 1 cell, compared with itself, so only the settings can cause a refusal.
    std::ofstream("a.cif") << "data_a\n_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a 4\n_cell_length_b 4\n"
                              "_cell_length_c 4\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                              "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                              "Na1 0 0 0\nCl1 0.5 0.5 0.5\n";
    // Each case pairs extra command-line arguments with the exact reason expected after "settings
    // refused: ". The widths in the reasons follow width at half height = 2·sqrt(ln 2 · peak
    // width). Refusals happen when that is below the step or above 'to'. The floor is step²/(4 ln
    // 2): for a step of 0.01, that is 1e-4/2.7726 ≈ 3.60674e-5. The ceiling for 'to' 10 is 100/(4
    // ln 2) ≈ 36.07.
    const struct {
        std::vector<std::string> settings;
        std::string reason;
    } cases[] = {
        {{"--peak-width", "1e-7"},
         "the peak width (1e-07 \xc3\x85\xc2\xb2) makes peaks 0.000526554 \xc3\x85 wide at half height, narrower than "
         "the step (0.01 \xc3\x85) can sample: use a peak width of at least 3.60674e-05 \xc3\x85\xc2\xb2 or a smaller "
         "step"},
        {{"--method", "distance-angle", "--peak-width", "1e-9"},
         "the peak width (1e-09 \xc3\x85\xc2\xb2) makes peaks 5.26554e-05 \xc3\x85 wide at half height, narrower than "
         "the step (0.1 \xc3\x85) can sample: use a peak width of at least 0.00360674 \xc3\x85\xc2\xb2 or a smaller "
         "step"},
        {{"--peak-width", "1e9"},
         "the peak width (1e+09 \xc3\x85\xc2\xb2) makes peaks 52655.4 \xc3\x85 wide at half height, wider than the "
         "whole range up to 'to' (10 \xc3\x85): use a peak width of at most 36.0674 \xc3\x85\xc2\xb2"},
        {{"--to", "0.5"},
         "the upper end of the range ('to', 0.5 \xc3\x85) must be at least 1 \xc3\x85: distances are taken up to its "
         "whole number of \xc3\x85ngstr\xc3\xb6m"},
        {{"--step", "100"},
         "the step (100 \xc3\x85) leaves 0 compared samples between 'from' (0 \xc3\x85) and 'to' (10 \xc3\x85): "
         "make the step smaller or the range wider"},
        {{"--method", "histogram", "--from", "3", "--to", "3"},
         "the step (0.2 \xc3\x85) leaves 0 compared samples between 'from' (3 \xc3\x85) and 'to' (3 \xc3\x85): "
         "make the step smaller or the range wider"},
        // Values that would be rounded without a word are refused instead.
        {{"--to", "7.01"},
         "'to' (7.01 \xc3\x85) must be a whole number of \xc3\x85ngstr\xc3\xb6m: distances are taken and compared "
         "between whole \xc3\x85ngstr\xc3\xb6m; use 7 or 8"},
        {{"--method", "histogram", "--from", "3.5", "--to", "4"},
         "'from' (3.5 \xc3\x85) must be a whole number of \xc3\x85ngstr\xc3\xb6m: distances are taken and "
         "compared between whole \xc3\x85ngstr\xc3\xb6m; use 3 or 4"},
    };
    // Every refused case must exit with status 1, print only the reason on the error stream, and
    // print nothing on the output stream.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"compare", "a.cif", "a.cif"};
        args.insert(args.end(), c.settings.begin(), c.settings.end());
        const CliResult run = runCli(args);
        EXPECT_EQ(run.status, 1) << c.reason;
        EXPECT_EQ(run.err, "settings refused: " + c.reason + "\n");
        EXPECT_EQ(run.out, "");
    }
    // The defaults of every method, and the narrowest peaks they allow, still run.
    for (const char* method : {"pdf-modified", "pdf", "distance-angle", "histogram", "cumulative"}) {
        SimilarityMethod m;
        ASSERT_TRUE(methodFromName(method, m));
        EXPECT_EQ(validateSettings(m, methodInfo(m).defaults), "") << method;
        EXPECT_EQ(runCli({"compare", "a.cif", "a.cif", "--method", method}).status, 0) << method;
    }
    // 3.7e-5 is just above the 3.60674e-5 floor for the 0.01 step the first case shows, so it must
    // still run.
    EXPECT_EQ(runCli({"compare", "a.cif", "a.cif", "--peak-width", "3.7e-5"}).status, 0);
}
