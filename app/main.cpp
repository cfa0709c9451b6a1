#include <cstdio>
#include <cstring>

#include <wx/app.h>

#include "app/start_up_text.h"
#include "app/tessaragui_app.h"

wxIMPLEMENT_APP_NO_MAIN(Tessaraguiapp);

// --help and --version answer on the terminal and open no window, so they
// work without a display too.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(guiUsageText(), stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs(guiVersionText(), stdout);
            return 0;
        }
    }
    return wxEntry(argc, argv);
}
