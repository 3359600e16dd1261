/*
 * Builds a fixed-size dialog around a calendar, runs it modally and turns the outcome into an
 * optional date. Both buttons close it through their ModalResult, and only mrOk yields the
 * selected day, so closing it with any other result gives nothing.
 */
#include "CalendarDialog.h"

#include "Controls.h"
#include "Forms.h"

TKCalendarDialog::TKCalendarDialog(const QDate& start, const QString& title)
    : FCalendar(new QCalendarWidget(this)), FOk(new TButton(this)), FCancel(new TButton(this)) {
    setWindowTitle(title);
    setObjectName(QStringLiteral("KCalendario"));
    FCalendar->setObjectName(QStringLiteral("Calendario"));
    FCalendar->setGridVisible(true);
    FCalendar->setSelectedDate(start.isValid() ? start : QDate::currentDate());
    KControl::SetBounds(FCalendar, 8, 8, 280, 190);
    FOk->setObjectName(QStringLiteral("BtnAceptar"));
    FOk->setText(QStringLiteral("Aceptar"));
    FOk->ModalResult = mrOk;
    FOk->setDefault(true);
    KControl::SetBounds(FOk, 128, 206, 75, 25);
    FCancel->setObjectName(QStringLiteral("BtnCancelar"));
    FCancel->setText(QStringLiteral("Cancelar"));
    FCancel->ModalResult = mrCancel;
    KControl::SetBounds(FCancel, 213, 206, 75, 25);
    // A double click on a day accepts it, as the accept button does.
    connect(FCalendar, &QCalendarWidget::activated, this, [this] { done(mrOk); });
    // Follows from the bounds above plus a margin of 8: 8 + 280 + 8 = 296 wide and 206 + 25 + 8 =
    // 239 high. Moving a control means changing these too.
    setFixedSize(296, 239);
}

std::optional<QDate> KPickDate(const QDate& start, const QString& title) {
    TKCalendarDialog dialog(start, title);
    if (Application()->ShowModal(&dialog) != mrOk)
        return std::nullopt;
    return dialog.Calendar()->selectedDate();
}
