#pragma once
// Non-visual dialog components of a form: they keep their settings and run through the
// application object's modal runs when executed.
#include <QColor>
#include <QObject>
#include <QStringList>

// Asks for a file name to save to.
class TSaveDialog : public QObject {
    Q_OBJECT
public:
    explicit TSaveDialog(QObject* owner);
    QString FileName;
    QString Filter;     // "PDF (*.pdf);;All (*)"
    QString DefaultExt; // without the dot
    QString Title;
    // True when the user chose a file; FileName then holds it.
    bool Execute();
};

// Asks for a colour.
class TColorDialog : public QObject {
    Q_OBJECT
public:
    explicit TColorDialog(QObject* owner);
    QColor Color = Qt::white;
    bool Execute();
};
