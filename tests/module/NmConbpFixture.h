#pragma once
// A loaded module without the export layer: the data module and the window created as the load
// creates them, against the in-process server on a fresh database with the demo data (SQLite, or
// PostgreSQL when the run names one), which a test may change with plain SQL before it looks.
#include "DNmConbp.h"
#include "TestDatabase.h"
#include "UNmConbp.h"

#include "ui/Forms.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

// Answers every message box with OK and records what it showed; modal forms are recorded and
// cancelled unless a test gives a script.
class TScriptedDriver : public IModalDriver {
public:
    QStringList Messages;
    QStringList Modals;
    std::function<int(QDialog*)> OnModal;
    QList<int> Answers; // the buttons pressed in the next message boxes, in order; then OK
    int MessageDlg(const QString& text, const QString&, TMsgDlgType, TMsgDlgButtons) override {
        Messages << text;
        return Answers.isEmpty() ? int(mrOk) : Answers.takeFirst();
    }
    int ShowModal(QDialog* dialog) override {
        Modals << dialog->metaObject()->className();
        return OnModal ? OnModal(dialog) : mrCancel;
    }
};

class NmConbpTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs statements on the database file through a connection of the test's own.
    void Sql(const QString& statements);
    // The first column of the first row of a query on the database file (null when no row).
    QVariant SqlValue(const QString& query);
    // Re-opens the register so it shows what Sql changed.
    void Reabrir();
    // Moves the register to the row of an employee and option.
    void IrA(double codEmpl, const QString& opcion);

    // From now on every request of the window's connection to the server is counted.
    void ContarPeticiones();
    int Peticiones = 0;

    TDtmNmConbp* Dtm() const { return DtmNmConbp; }
    TFrmNmConbp* Frm() const { return FrmNmConbp; }

    QStringList Errores; // what reached the application object's error handler
    TScriptedDriver Driver;
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<knmconbp::test::TTestDatabase> Db;
    QString DbPath; // the SQLite file; empty on PostgreSQL
    // With KNMCONBP_TEST_PROTOCOL=http the window reaches its server over the network: a real
    // server on an ephemeral loopback port, started for the test and stopped after it.
    std::shared_ptr<void> Servidor;
};
