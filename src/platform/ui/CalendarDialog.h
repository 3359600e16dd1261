#pragma once
// The date picker: a modal calendar with accept and cancel buttons, run through the application
// object (so a test's driver can pick a date on the real dialog).
#include <QCalendarWidget>
#include <QDate>
#include <QDialog>
#include <optional>

class TButton;

class TKCalendarDialog : public QDialog {
    Q_OBJECT
public:
    explicit TKCalendarDialog(const QDate& start, const QString& title = {});
    QCalendarWidget* Calendar() const { return FCalendar; }
    TButton* BtnAceptar() const { return FOk; }
    TButton* BtnCancelar() const { return FCancel; }

private:
    QCalendarWidget* FCalendar;
    TButton* FOk;
    TButton* FCancel;
};

// Runs the picker from start (today when start is not valid); the chosen date, or nothing when
// the user cancelled.
std::optional<QDate> KPickDate(const QDate& start, const QString& title = {});
