#pragma once
// knmconbp-server as the separate process it is in production, on an ephemeral loopback port:
// started for a test, killed when the object goes.
#include "OpenStorage.h"
#include "remote/RemoteProtocol.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <signal.h>

namespace knmconbp::test {

class TServerProcess {
public:
    // storage: the server's arguments naming its database (StorageArguments).
    explicit TServerProcess(const QStringList& storage, int port = 0) {
        FProcess.setProgram(QStringLiteral(KTEST_BIN_DIR "/knmconbp-server"));
        FProcess.setArguments(QStringList{QStringLiteral("--port"), QString::number(port)} + storage +
                              QStringList{QStringLiteral("--threads"), QStringLiteral("4")});
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start();
        static const QRegularExpression listening(
            QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
        QElapsedTimer timer;
        timer.start();
        while (Port == 0 && timer.elapsed() < 20000 && FProcess.state() != QProcess::NotRunning) {
            if (!FProcess.canReadLine() && !FProcess.waitForReadyRead(200))
                continue;
            while (FProcess.canReadLine()) {
                const QString line = QString::fromUtf8(FProcess.readLine());
                FOutput += line;
                if (auto m = listening.match(line); m.hasMatch())
                    Port = m.captured(1).toInt();
            }
        }
    }
    // A SQLite file.
    explicit TServerProcess(const QString& database, int port = 0)
        : TServerProcess(QStringList{QStringLiteral("--database"), database}, port) {}
    ~TServerProcess() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    TServerProcess(const TServerProcess&) = delete;
    TServerProcess& operator=(const TServerProcess&) = delete;

    // The arguments that give a server process the database of these settings.
    static QStringList StorageArguments(const TStorageSettings& s) {
        if (!s.PgConnection.isEmpty())
            return {QStringLiteral("--pg"), s.PgConnection};
        return {QStringLiteral("--database"), s.DatabasePath};
    }

    TConnectionTarget Target() const {
        TConnectionTarget t;
        t.Protocol = QStringLiteral("http");
        t.ServerName = QStringLiteral("KNmConbp.KNmConbpDmr");
        t.Address = QStringLiteral("127.0.0.1:%1").arg(Port);
        return t;
    }
    void Signal(int signal) { ::kill(pid_t(FProcess.processId()), signal); }
    // Waits for the process to end; its exit code, or -1 when it was killed or did not end.
    int Wait() {
        if (!FProcess.waitForFinished(20000))
            return -1;
        FOutput += QString::fromUtf8(FProcess.readAll());
        return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
    }
    const QString& Output() const { return FOutput; }

    int Port = 0;

private:
    QProcess FProcess;
    QString FOutput;
};

} // namespace knmconbp::test
