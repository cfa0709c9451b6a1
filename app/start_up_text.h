#pragma once

// What `tessara --help` and `tessara --version` print, before any window opens.
const char* guiUsageText();
const char* guiVersionText();
// The short guide of Help/Getting started, and the hint the main window shows while nothing is loaded.
const char* gettingStartedText();
const char* emptyWindowHint();
