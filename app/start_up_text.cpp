/*
 * Holds the fixed texts of the desktop program: the usage and version lines printed for --help and
 * --version, the numbered guide behind Help/Getting started, and the hint shown in a window with
 * nothing loaded. Each function returns a pointer to a string literal, so the text lasts for the
 * whole run and callers neither free nor copy it.
 */
#include "app/start_up_text.h"

const char* guiUsageText() {
    // Adjacent literals are joined into one string at compile time. The option column is aligned
    // with spaces, so a new switch should keep that alignment.
    return "Usage: tessara [FILE|FOLDER]... [-dir FOLDER NAME...] [-all FOLDER PATTERN] [-default]\n"
           "\n"
           "The desktop program: compares crystal structures by fingerprints of their\n"
           "geometry, prints the dissimilarity matrix, draws the cluster diagram and heat\n"
           "map, and overlays structures in a 3D view.\n"
           "\n"
           "  FILE, FOLDER        load structure files (.cif, .xml, .res, .ins, each also\n"
           "                      .gz, extension in any case); a folder gives all of its own\n"
           "  -dir FOLDER NAME... load the named FOX XML files of FOLDER\n"
           "  -all FOLDER PATTERN load FOLDER's files matching *.cif or *.xml\n"
           "  -default            load the built-in structure set\n"
           "  --help              print this and exit\n"
           "  --version           print the version and exit\n"
           "\n"
           "Files and folders can also be dropped onto the main window. The command-line\n"
           "companion is tessara-cli (tessara-cli --help).\n";
}

// TESSARA_VERSION has to expand to a string literal. It is pasted between the two literals, so a
// bare number or an undefined name fails to compile.
const char* guiVersionText() { return "tessara " TESSARA_VERSION "\n"; }

const char* gettingStartedText() {
    // The shortcuts quoted here match the ones the frame's menus assign: Ctrl+O opens, Ctrl+S
    // saves the matrix, and Ctrl+1 to Ctrl+6 follow the order of the similarity menu's six
    // methods.
    return "1. Load structures: File/Open (Ctrl+O) takes every file of the chosen file's folder\n"
           "   with its extension; drop files or folders onto the main window; or\n"
           "   File/Load built-in set.\n"
           "2. Compare: a Similarity command (Ctrl+1 to Ctrl+6) asks for its settings, prints the\n"
           "   matrix here, opens the Matrix window and the cluster diagram.\n"
           "3. Read the answer: 0 is identical. Click a matrix cell, a heat-map cell (Diagram/Show\n"
           "   heat map) or a bar of the diagram to overlay those two structures in the crystal\n"
           "   view; the status bar gives their distance and whether they match as crystals.\n"
           "4. Look: the data list's Show column switches structures on and off in the crystal\n"
           "   view; drag to turn, wheel to zoom; View/Save picture as PNG.\n"
           "5. Keep: File/Save matrix (Ctrl+S) writes CSV or .npy; each window saves its picture.\n";
}

const char* emptyWindowHint() {
    // Shown in the hint label above the command window. The frame wraps it to that window's width
    // and hides it once a structure is loaded.
    return "No structures loaded. Open files with File/Open (Ctrl+O), drop files or folders here, "
           "or use File/Load built-in set. Help/Getting started explains the rest.";
}
