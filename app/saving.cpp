// File/Save matrix and File/Save data list: the core writes, the frame asks where.
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>

#include "app/tessaragui_frame.h"
#include "app/wx_text.h"
#include "io/atomic_file.h"
#include "model/data_list_text.h"
#include "similarity/matrix_files.h"
#include "similarity/npy_file.h"
#include "view/draw_crystal_data.h"
#include "view/test_gl_canvas.h"

namespace {

// The chosen file from its folder and name (what the dialog reports reliably on every platform).
std::string chosenPath(const wxFileDialog& dialog) {
    return fromWx(dialog.GetDirectory() + wxFileName::GetPathSeparator() + dialog.GetFilename());
}

}  // namespace

// The matrix is the one kept by the latest similarity command; without one there is nothing to
// write.
void TessaraguiFrame::OnSaveMatrix(wxCommandEvent&) {
    if (lastMatrix.empty()) {
        appendToCommandWindow("no matrix to save: run a similarity command first\n");
        return;
    }
    wxFileDialog dialog(this, "Save matrix", wxEmptyString, "matrix.csv",
                        "CSV with names (*.csv)|*.csv|NumPy array (*.npy)|*.npy", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string path = chosenPath(dialog);
    // The format follows the chosen name alone: only a name ending in exactly ".npy" gets NumPy
    // bytes. "m.NPY" or any other name gets CSV with the structure names.
    const bool npy = path.size() >= 4 && path.compare(path.size() - 4, 4, ".npy") == 0;
    const std::string bytes = npy ? npyBytes(lastMatrix) : matrixCsv(lastNames, lastMatrix);
    // An empty string here means the file was written; anything else is the message printed
    // instead.
    const std::string failed = writeFileAtomically(path, bytes);
    appendToCommandWindow(failed.empty() ? "matrix saved to " + path + "\n" : failed + "\n");
}

void TessaraguiFrame::OnSaveDataList(wxCommandEvent&) {
    wxFileDialog dialog(this, "Save data list", wxEmptyString, "data-list.txt", "Text (*.txt)|*.txt",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string path = chosenPath(dialog);
    const std::string failed = writeFileAtomically(path, dataListText(loadedStructures));
    appendToCommandWindow(failed.empty() ? "data list saved to " + path + "\n" : failed + "\n");
}

// A positive width and height ask the canvas for a picture of that size, and otherwise it uses its
// own size. The result is false when there is no view or canvas, the snapshot is empty, or the PNG
// cannot be written.
bool TessaraguiFrame::savePicturePng(const std::string& path, int width, int height) {
    if (!crystalView || !crystalView->glCanvas()) return false;
    const CanvasPicture picture = width > 0 && height > 0 ? crystalView->glCanvas()->snapshot(width, height)
                                                          : crystalView->glCanvas()->snapshot();
    if (picture.width <= 0 || picture.height <= 0) return false;
    wxImage image(picture.width, picture.height);
    // OpenGL reads rows from the bottom up.
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // Image row y takes picture row height − 1 − y: in a picture 100 rows high, the top
            // image row comes from row 99.
            const unsigned char* p = picture.pixel(x, picture.height - 1 - y);
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    // The PNG handler is registered on first use only, so repeated saves do not add it again.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    return image.SaveFile(toWx(path), wxBITMAP_TYPE_PNG);
}

void TessaraguiFrame::OnSavePicture(wxCommandEvent&) {
    wxFileDialog dialog(this, "Save picture", wxEmptyString, "crystal-view.png", "PNG (*.png)|*.png",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string path = chosenPath(dialog);
    // Twice the window's size by default: sharp in print and on a slide.
    const wxSize window = crystalView->glCanvas()->GetClientSize() * crystalView->glCanvas()->GetContentScaleFactor();
    int width = 2 * window.x, height = 2 * window.y;
    // Cancel in the size dialog saves nothing and prints nothing.
    if (!askPictureSize(width, height)) return;
    // Beyond this a picture would take gigabytes to hold.
    constexpr int largestSide = 16384;
    // The dialog returns whatever was typed, truncated, so zero, negative and oversized sides are
    // checked here before any snapshot is taken.
    if (width < 1 || height < 1 || width > largestSide || height > largestSide) {
        appendToCommandWindow("picture not saved: its width and height must be whole numbers from 1 to " +
                              std::to_string(largestSide) + " pixels\n");
        return;
    }
    appendToCommandWindow(savePicturePng(path, width, height)
                              ? "picture saved to " + path + " (" + std::to_string(width) + " x " +
                                    std::to_string(height) + " pixels)\n"
                              : path + ": cannot be written (or the view cannot draw yet)\n");
}
