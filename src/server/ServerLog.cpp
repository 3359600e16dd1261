/*
 * Turns a level and a message into one UTC-stamped line and hands it to the sink, or to standard
 * error when no sink is set.
 */
#include "ServerLog.h"

#include <QDateTime>
#include <cstdio>

namespace knmconbp {

// level is written only on a match, so the caller's earlier value survives unknown text.
bool ParseLogLevel(const QString& text, TLogLevel& level) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("error"))
        level = TLogLevel::Error;
    else if (t == QLatin1String("warning"))
        level = TLogLevel::Warning;
    else if (t == QLatin1String("info"))
        level = TLogLevel::Info;
    else if (t == QLatin1String("debug"))
        level = TLogLevel::Debug;
    else
        return false;
    return true;
}

ServerLog::ServerLog(TLogLevel level, TSink sink) : FLevel(level), FSink(std::move(sink)) {}

void ServerLog::Write(TLogLevel level, const QString& message) {
    if (!Enabled(level))
        return;
    // Indexed by the enum's value: keep the order of TLogLevel.
    static const char* const names[] = {"error", "warning", "info", "debug"};
    const QString line = QStringLiteral("%1 %2 %3")
                             .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                                  QLatin1String(names[int(level)]), message);
    // Held during the sink call too, so lines of several threads do not mix; a sink must not write
    // to this same log, since the mutex is not recursive.
    std::lock_guard guard(FLock);
    if (FSink) {
        FSink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

} // namespace knmconbp
