#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "model/loaded_structure.h"
#include "powder/measured_pattern.h"
#include "view/plot_window.h"
#include "similarity/similarity_matrix.h"
#include "similarity/similarity_settings.h"

class wxGrid;
class wxGridEvent;
class wxProgressDialog;
class wxTextCtrl;
class DrawCrystalData;
class MatrixWindow;
class wxStaticText;
struct LoadedFile;

// The main window: the command window (every report is appended there), the
// data list with one row per loaded structure, and the menus. It owns the
// loaded structures for the whole run; entry k has id k.
class TessaraguiFrame : public wxFrame {
public:
    TessaraguiFrame(const wxString& title, const wxPoint& position, const wxSize& size);

    void addStructure(LoadedStructure entry);
    // Rebuilds the grid and appends the data list to the command window.
    void refreshDataList();
    // Loads every file of `directory` matching `pattern` ("*.xml" FOX, "*.cif" CIF;
    // other patterns load nothing). The callers refresh the data list afterwards.
    void scanDirectory(wxString directory, wxString pattern);
    // Adds a file the core has read, and tells the user if it failed or had problems.
    void addLoadedFile(const LoadedFile& file);
    // Loads files and folders (a folder's structure files, any extension case),
    // as the command line and a drop onto the window do; what cannot be
    // loaded is said in the command window. Ends with a fresh data list.
    void loadPaths(const std::vector<std::string>& paths);

    // Shows structures `first` and `second` (ids) overlaid in the crystal
    // view, alone, and says in the status bar what they are, their distance
    // in the last matrix and whether they match as crystals. False, with the
    // reason in the status bar, when either cannot be shown.
    bool showPair(int first, int second);
    // The window with the last matrix as a table (none before the first command).
    MatrixWindow* matrixWindow() const { return matrixView; }

    // The settings dialog of a similarity command. True when closed with OK;
    // the values are then the edited ones, otherwise left exactly as they came.
    // `heading`, when given, names the command above the fields.
    bool showSimilaritySettings(double& from, double& to, double& step, double& peakWidth, bool& writeFingerPrints,
                                bool& includeHydrogens, bool& methodOption, int kind,
                                const std::string& heading = std::string());
    // The powder method's settings dialog, in the same style: true on OK.
    bool showPowderSettings(PowderSettings& settings, bool& writeFingerPrints, const std::string& heading);
    void printSimilarityMatrix(const std::string& title, const SimilarityMatrix& matrix);
    // The shift dialog of "Move asymmetric part": true on OK, with x, y, z
    // read from its fields (0 for a field that holds no number).
    bool askShift(double& x, double& y, double& z);

    // The crystal view's picture to a PNG file, at width x height pixels (0:
    // the window's size); false when the view cannot draw yet or the file
    // cannot be written.
    bool savePicturePng(const std::string& path, int width = 0, int height = 0);
    // The size dialog of View/Save picture: true on OK, with the entered size.
    bool askPictureSize(int& width, int& height);

    // The grid's tooltip for `row`: what structure it is (none outside the rows).
    void showRowTip(int row);

    // Appends at the end of the command window, whatever the user clicked.
    void appendToCommandWindow(const std::string& text);

    // A measured powder pattern to overlay in the pattern window; false, with
    // a line in the command window, when the file cannot be used.
    bool loadMeasuredPattern(const std::string& path);
    // The pattern window: the powder patterns of the structures shown in the
    // crystal view (those marked Compute when none is), and the measured
    // pattern, overlaid; dragging across it zooms into that 2θ span.
    PlotWindow* showPatternWindow();

    const std::vector<LoadedStructure>& structures() const { return loadedStructures; }
    wxTextCtrl* commandWindow() const { return cmdWindow; }
    wxGrid* dataList() const { return dataGrid; }
    DrawCrystalData* crystalWindow() const { return crystalView; }

    // Called with the progress dialog of a similarity command right after it
    // opens, before the computation starts; lets the GUI tests press its buttons.
    void setProgressDialogHook(std::function<void(wxProgressDialog&)> hook) { progressDialogHook = std::move(hook); }

private:
    void OnOpen(wxCommandEvent& event);
    void OnOpenPattern(wxCommandEvent& event);
    void OnShowPattern(wxCommandEvent& event);
    // The last similarity command's matrix as CSV or .npy, and the data list as text.
    void OnSaveMatrix(wxCommandEvent& event);
    void OnSaveDataList(wxCommandEvent& event);
    void OnSavePicture(wxCommandEvent& event);
    void OnColourByElement(wxCommandEvent& event);
    void OnBondsAcrossImages(wxCommandEvent& event);
    void OnFitToWindow(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnGettingStarted(wxCommandEvent& event);
    void OnLoadBuiltInSet(wxCommandEvent& event);
    void OnShowMatrix(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnComputeFingerPrint(wxCommandEvent& event);
    void OnComputePdf(wxCommandEvent& event);
    void OnComputeFingerPrint_a(wxCommandEvent& event);
    void OnComputeHistogram(wxCommandEvent& event);
    void OnComputeCumulativeHistogram(wxCommandEvent& event);
    void OnComputePowder(wxCommandEvent& event);
    // "Compute" toggles, "Show" switches the structure on or off in the crystal
    // view, "Move" marks the one the view's keys and the edit commands act on.
    void OnGridCellLeftClick(wxGridEvent& event);
    void OnMoveAsymmetricPart(wxCommandEvent& event);
    void OnInvertAsymmetricPart(wxCommandEvent& event);

    void buildMenus();
    void buildControls();
    void runSimilarityCommand(SimilarityMethod method);
    // After a rebuild of the grid: "Show" and its colour for what the view
    // shows, and the "Move" mark back on `moveRow` (-1: none).
    void restoreViewColumns(int moveRow);
    // The hint of an empty window shows while nothing is loaded.
    void updateHint();
    // Shows or hides structure `row` through its Show cell, as a click does; false when it cannot be shown.
    bool setShown(int row, bool shown);
    int markedRow() const;

    wxTextCtrl* cmdWindow = nullptr;
    wxStaticText* hint = nullptr;
    MatrixWindow* matrixView = nullptr;
    std::string lastTitle;
    wxGrid* dataGrid = nullptr;
    DrawCrystalData* crystalView = nullptr;
    std::vector<LoadedStructure> loadedStructures;
    // The last similarity command's matrix and the names of its structures.
    SimilarityMatrix lastMatrix;
    std::vector<std::string> lastNames;
    std::function<void(wxProgressDialog&)> progressDialogHook;
    // The powder settings of the last powder command (the pattern window uses them).
    PowderSettings powderSettings;
    MeasuredPattern measured;

    wxDECLARE_EVENT_TABLE();
};
