// The scratch provider's free command text as a hostile client of company 2 could send it. Two
// servers run every statement as AUXILIAR: one over the full demo database, one over a copy that
// holds nothing but what AUXILIAR may see (company 2's rows, AUXILIAR's own note and rights). A
// statement is either refused, or answered alike by both: any answer that differs came from rows
// the user may not see. Afterwards the server still answers and nothing has changed.
#include "FuzzServer.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdint>

using namespace knmconbp;

namespace {

// Answers that depend on the moment they are computed cannot be compared between two runs.
bool DependsOnTheClock(const QString& sql) {
    static const char* const words[] = {"now",       "date",     "time",  "julianday",
                                        "unixepoch", "strftime", "random"};
    return std::any_of(std::begin(words), std::end(words),
                       [&](const char* w) { return sql.contains(QLatin1String(w), Qt::CaseInsensitive); });
}

class TFreeStatementFuzz {
public:
    TFreeStatementFuzz() {
        if (!FDir.isValid())
            fuzz::TFuzzServer::Die("cannot create a temporary folder");
        const QString full = FDir.filePath(QStringLiteral("full.sqlite"));
        const QString reduced = FDir.filePath(QStringLiteral("reduced.sqlite"));
        {
            // The demo data set, a private note of another user, then a copy of the file.
            auto creator = MakeServer(full);
            creator->Login(fuzz::kUser, fuzz::kPassword);
            SqliteDatabase db(full, TOpenMode::ReadWrite);
            db.Exec(QStringLiteral(
                "INSERT INTO GN_NOTAS (NOM_FORM, NOM_CAMP, VAL_LLAV, COD_USUA, TXT_NOTA) VALUES "
                "('FrmNmConbp', 'COD_EMPL', '1', 'DEMO', 'privada de DEMO'), "
                "('FrmNmConbp', 'COD_EMPL', '1', 'AUXILIAR', 'de AUXILIAR')"));
        } // the last connection to close writes the WAL back into the file
        if (!QFile::copy(full, reduced))
            fuzz::TFuzzServer::Die("cannot copy the database");
        {
            // Deleting keeps the row ids of what stays, so even "SELECT rowid" answers alike.
            SqliteDatabase db(reduced, TOpenMode::ReadWrite);
            for (const char* table : {"NM_CONBP", "NM_TIPCE", "NM_CONTR", "BI_EMPLE", "GN_EMPRE"})
                db.Exec(QStringLiteral("DELETE FROM %1 WHERE COD_EMPR <> 2").arg(QLatin1String(table)));
            db.Exec(QStringLiteral("DELETE FROM GN_NOTAS WHERE COD_USUA <> 'AUXILIAR'"));
            db.Exec(QStringLiteral("DELETE FROM GN_USUEM WHERE COD_USUA <> 'AUXILIAR'"));
            db.Exec(QStringLiteral("DELETE FROM GN_USUAR WHERE COD_USUA <> 'AUXILIAR'"));
            db.Exec(QStringLiteral("DELETE FROM GN_PROGR"));
        }
        FFull = MakeServer(full);
        FFull->Login(fuzz::kUser, fuzz::kPassword);
        FReduced = MakeServer(reduced);
        FReduced->Login(fuzz::kUser, fuzz::kPassword);
    }

    void Run(const QString& sql) {
        const std::optional<QStringList> answer = Answer(*FFull, sql);
        if (answer && !DependsOnTheClock(sql)) {
            const std::optional<QStringList> allowed = Answer(*FReduced, sql);
            // The reduced copy may stop where the full one did not (less data, other plans are not
            // expected, but a budget is a budget); only two answers are compared.
            if (allowed && *answer != *allowed) {
                std::fprintf(stderr, "leak: %s\nanswered %lld rows, the user may see %lld\n", qPrintable(sql),
                             static_cast<long long>(answer->size()), static_cast<long long>(allowed->size()));
                std::abort();
            }
        }
        // Still alive, and serving the user's own company.
        TRecordsRequest own;
        own.ProviderName = QStringLiteral("DtsPNmConbp");
        own.Company = 2;
        if (FFull->GetRecords(own).Rows.empty())
            fuzz::TFuzzServer::Die("the register of company 2 came back empty");
    }

private:
    static std::unique_ptr<KNmConbpServer> MakeServer(const QString& path) {
        TServerSettings s;
        s.DatabasePath = path;
        s.Demo.Password = fuzz::kPassword;
        s.Demo.PasswordCost = {1, 8192};
        s.PasswordCost = s.Demo.PasswordCost;
        return std::make_unique<KNmConbpServer>(s);
    }

    // The answer's rows as sorted texts, or nothing when the statement is refused.
    static std::optional<QStringList> Answer(KNmConbpServer& server, const QString& sql) {
        TRecordsRequest r;
        r.ProviderName = QStringLiteral("DtsPTemporal");
        r.CommandText = sql;
        TDataPacket packet;
        try {
            packet = server.GetRecords(r);
        } catch (const EDatabaseError&) {
            return std::nullopt;
        }
        QStringList rows;
        for (const auto& row : packet.Rows) {
            QStringList cells;
            for (const auto& v : row)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            rows << cells.join(QChar(0x1f));
        }
        rows.sort();
        return rows;
    }

    QTemporaryDir FDir;
    std::unique_ptr<KNmConbpServer> FFull;
    std::unique_ptr<KNmConbpServer> FReduced;
};

TFreeStatementFuzz* gFuzz = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFuzz = new TFreeStatementFuzz(); // lives for the whole run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return -1; // a lookup's statement is short; longer texts only slow the search down
    gFuzz->Run(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
