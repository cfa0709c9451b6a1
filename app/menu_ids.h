#pragma once

// Command and control ids of the main frame. The similarity ids are those of
// the core's method table (methodInfo(method).menuId); the event table needs
// them as constants.
enum MainFrameId {
    ID_QUIT = 100,
    ID_ABOUT = 101,
    ID_DATA_LIST = 102,
    ID_OPEN = 103,
    ID_COMPUTE_FINGERPRINT = 104,
    ID_COMPUTE_PDF = 105,
    ID_COMPUTE_FINGERPRINT_A = 106,
    ID_COMPUTE_HISTOGRAM = 108,
    ID_COMPUTE_CUMULATIVE_HISTOGRAM = 109,
    ID_MOVE_ASYMMETRIC_PART = 107,
    ID_INVERT_ASYMMETRIC_PART = 110,
    ID_SAVE_MATRIX = 111,
    ID_SAVE_DATA_LIST = 112,
    ID_SAVE_PICTURE = 113,
    ID_COLOUR_BY_ELEMENT = 114,
    ID_BONDS_ACROSS_IMAGES = 115,
    ID_FIT_TO_WINDOW = 116,
    ID_COMPUTE_POWDER = 117,
    ID_OPEN_PATTERN = 118,
    ID_SHOW_PATTERN = 119,
    ID_GETTING_STARTED = 120,
    ID_LOAD_BUILT_IN_SET = 121,
    ID_SHOW_MATRIX = 122,
};
