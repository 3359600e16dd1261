#pragma once
// The network server's log: one line per event on standard error (journald keeps it under
// systemd). Callers pass user codes, paths and figures; never a password or a session secret.
#include <QString>
#include <functional>
#include <mutex>

namespace knmconbp {

enum class TLogLevel { Error, Warning, Info, Debug };

// "error", "warning", "info", "debug"; nullopt-like false for anything else.
bool ParseLogLevel(const QString& text, TLogLevel& level);

class ServerLog {
public:
    using TSink = std::function<void(const QString& line)>;
    explicit ServerLog(TLogLevel level = TLogLevel::Info, TSink sink = {});

    bool Enabled(TLogLevel level) const { return level <= FLevel; }
    void Write(TLogLevel level, const QString& message);
    void Error(const QString& m) { Write(TLogLevel::Error, m); }
    void Warning(const QString& m) { Write(TLogLevel::Warning, m); }
    void Info(const QString& m) { Write(TLogLevel::Info, m); }
    void Debug(const QString& m) { Write(TLogLevel::Debug, m); }

private:
    TLogLevel FLevel;
    TSink FSink;
    std::mutex FLock;
};

} // namespace knmconbp
