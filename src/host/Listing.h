#pragma once
// The headless listing: the loaded module's register listing of the current company written to a
// file through the module's own report and export, with nobody at the screen.
#include "ui/Forms.h"

#include <QString>

// True when the arguments ask for the headless listing (before the application object exists,
// so that the program can pick a platform without a display).
bool ListingRequested(int argc, char** argv);

// Prepares the module's listing and writes it to fileName (.pdf, .xlsx or .csv), then prints the
// number of pages and rows. Returns the process's exit code; errors go to standard error and
// leave no file. company is the host's company value: when the load opened another one (the user
// may not use it), no listing is written, since it would be another company's.
int WriteListing(const QString& fileName, const QString& company);

// Modal answers when nobody is at the screen: a message goes to standard error and is answered
// with its most cautious button (Cancel, else No, else OK); a modal form is
// cancelled without being shown.
class THeadlessModalDriver : public IModalDriver {
public:
    int MessageDlg(const QString& text, const QString& caption, TMsgDlgType type,
                   TMsgDlgButtons buttons) override;
    int ShowModal(QDialog* dialog) override;
};
