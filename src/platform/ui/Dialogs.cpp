/*
 * Each Execute fills a Qt dialog from the component's fields, runs it through the application
 * object's ShowModal and writes the choice back only on mrOk, so a cancelled run leaves the fields
 * as they were.
 */
#include "Dialogs.h"

#include "Forms.h"

#include <QColorDialog>
#include <QFileDialog>

TSaveDialog::TSaveDialog(QObject* owner) : QObject(owner) {}

bool TSaveDialog::Execute() {
    QFileDialog dialog(nullptr, Title, FileName, Filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(DefaultExt);
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    // An accepted dialog with no selected file counts as cancelled, so constFirst below never
    // meets an empty list.
    if (Application()->ShowModal(&dialog) != mrOk || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}

TColorDialog::TColorDialog(QObject* owner) : QObject(owner) {}

bool TColorDialog::Execute() {
    QColorDialog dialog(Color);
    if (Application()->ShowModal(&dialog) != mrOk)
        return false;
    Color = dialog.currentColor();
    return true;
}
