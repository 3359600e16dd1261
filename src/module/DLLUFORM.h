#pragma once
// The generic lookup dialog: runs a query, lets the user narrow and pick a row, and returns the
// chosen values.
#include <QDialog>

class TCaptura : public QDialog {
    Q_OBJECT
public:
    explicit TCaptura(QWidget* owner);
    ~TCaptura() override;
    int Tag = 0;
    // Runs after construction, with the module's reference to the dialog already set.
    void DoCreate() {}
};

extern TCaptura* Captura;
