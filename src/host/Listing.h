#pragma once
// The headless listing: the loaded module's register listing of the current company written to a
// file through the module's own report and export, with nobody at the screen.
#include <QString>

// True when the arguments ask for the headless listing (before the application object exists,
// so that the program can pick a platform without a display).
bool ListingRequested(int argc, char** argv);

// Prepares the module's listing and writes it to fileName (.pdf, .xlsx or .csv), then prints the
// number of pages and rows. Returns the process's exit code; errors go to standard error and
// leave no file.
int WriteListing(const QString& fileName);
