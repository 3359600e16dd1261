#include "Consecutives.h"

#include <limits>

namespace knmconbp {

namespace {

// The option's numbers are generated when one of its types of the company says so.
const char* const kGenerated = "EXISTS (SELECT 1 FROM NM_TIPCE t WHERE t.COD_EMPR = %1.COD_EMPR AND "
                               "t.OPC_CERT = %1.OPC_CERT AND t.SEC_CERT = 'S')";

QString Generated(const char* row) {
    return QString::fromLatin1(kGenerated).arg(QLatin1String(row));
}

QVariant First(IDatabase& db, const QString& sql, const std::vector<std::pair<QString, QVariant>>& params,
               TFieldType type) {
    auto stmt = db.Prepare(sql);
    for (const auto& [name, value] : params)
        stmt->Bind(name, value);
    const QVariant v = stmt->Next() ? stmt->Value(0, type) : QVariant();
    stmt->Reset();
    return v;
}

bool Same(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.toString().trimmed() == b.toString().trimmed();
}

} // namespace

void CheckGeneratedConsecutive(IDatabase& db, const TRegisterNumber& row) {
    if (row.Number.isNull() || row.Company.isNull() || row.Option.isNull())
        return;
    // A row that keeps its company, option and number keeps what it had, a repeat stored long ago
    // included: only taking a number is checked.
    if (!row.Insert && Same(row.Company, row.OldCompany) && Same(row.Option, row.OldOption) &&
        Same(row.Number, row.OldNumber))
        return;
    const std::vector<std::pair<QString, QVariant>> series = {{QStringLiteral("e"), row.Company},
                                                              {QStringLiteral("o"), row.Option}};
    // The first number of the series (0 when its type has none); null: the numbers are typed.
    const QVariant first =
        First(db,
              QStringLiteral("SELECT COALESCE(NUM_SECU, 0) FROM NM_TIPCE WHERE COD_EMPR = :e "
                             "AND OPC_CERT = :o AND SEC_CERT = 'S' ORDER BY COD_TICE"),
              series, TFieldType::ftInteger);
    if (first.isNull())
        return;

    // SQLite's writer already holds the file's write lock. On PostgreSQL two applies run side by
    // side: the second of the same company and option waits here until the first has committed,
    // and then sees its row (each statement reads what is committed when it starts). The lock is
    // on the series' own type rows, which the clients' read-only role cannot lock: an advisory
    // lock could be taken, and held, by any statement a client sends.
    const bool postgres = db.Engine() == TEngine::Postgres;
    if (postgres) {
        auto lock = db.Prepare(QStringLiteral("SELECT COD_TICE FROM NM_TIPCE WHERE COD_EMPR = :e AND OPC_CERT = :o "
                                              "AND SEC_CERT = 'S' FOR UPDATE"));
        lock->Bind(QStringLiteral("e"), row.Company);
        lock->Bind(QStringLiteral("o"), row.Option);
        while (lock->Next()) {
        }
    }
    const QString is = postgres ? QStringLiteral("IS NOT DISTINCT FROM") : QStringLiteral("IS");
    auto taken = db.Prepare(
        QStringLiteral(
            "SELECT 1 FROM NM_CONBP WHERE COD_EMPR = :e AND OPC_CERT = :o AND RMT_BOPE = :n "
            "AND NOT (COD_EMPR %1 :oe AND COD_EMPL %1 :ol AND NRO_CONT %1 :oc AND OPC_CERT %1 :oo)")
            .arg(is));
    taken->Bind(QStringLiteral("e"), row.Company);
    taken->Bind(QStringLiteral("o"), row.Option);
    taken->Bind(QStringLiteral("n"), row.Number);
    taken->Bind(QStringLiteral("oe"), row.OldCompany);
    taken->Bind(QStringLiteral("ol"), row.OldEmployee);
    taken->Bind(QStringLiteral("oc"), row.OldContract);
    taken->Bind(QStringLiteral("oo"), row.OldOption);
    const bool isTaken = taken->Next();
    taken->Reset();
    if (!isTaken)
        return;

    // The next free number by the numbering's own rule: the series' first number, or the stored
    // maximum plus one when that is larger.
    const QVariant maximum =
        First(db, QStringLiteral("SELECT MAX(RMT_BOPE) FROM NM_CONBP WHERE COD_EMPR = :e AND OPC_CERT = :o"),
              series, TFieldType::ftInteger);
    const qint64 m = maximum.isNull() ? 0 : maximum.toLongLong();
    const qint64 s = first.toLongLong();
    const qint64 next = m < s ? s : m + 1;
    const QString what =
        QStringLiteral("El consecutivo %1 de la opción %2 ya está registrado en la empresa %3")
            .arg(row.Number.toString(), row.Option.toString().trimmed(), row.Company.toString());
    if (next > std::numeric_limits<qint32>::max())
        throw EDatabaseError(what + QStringLiteral(" y la serie no tiene un número siguiente"));
    throw EDatabaseError(what + QStringLiteral(": el siguiente libre es %1").arg(next));
}

// The same on PostgreSQL: one trigger function for the three events, raising the refusal itself.
static QStringList PostgresGeneratedConsecutiveDdl() {
    const QString holder =
        QStringLiteral("COD_EMPR = OLD.COD_EMPR AND OPC_CERT = OLD.OPC_CERT AND RMT_BOPE = OLD.RMT_BOPE "
                       "AND COD_EMPL = OLD.COD_EMPL AND NRO_CONT = OLD.NRO_CONT");
    return {
        QStringLiteral("CREATE TABLE NM_COGEN (\n"
                       "  COD_EMPR SMALLINT NOT NULL,\n"
                       "  OPC_CERT CHAR(2) NOT NULL,\n"
                       "  RMT_BOPE INTEGER NOT NULL,\n"
                       "  COD_EMPL DOUBLE PRECISION NOT NULL,\n"
                       "  NRO_CONT VARCHAR(12) NOT NULL,\n"
                       "  PRIMARY KEY (COD_EMPR, OPC_CERT, RMT_BOPE)\n"
                       ")"),
        QStringLiteral("INSERT INTO NM_COGEN (COD_EMPR, OPC_CERT, RMT_BOPE, COD_EMPL, NRO_CONT) "
                       "SELECT COD_EMPR, OPC_CERT, RMT_BOPE, COD_EMPL, NRO_CONT FROM NM_CONBP c "
                       "WHERE RMT_BOPE IS NOT NULL AND %1 ORDER BY c.ctid ON CONFLICT DO NOTHING")
            .arg(Generated("c")),
        QStringLiteral(
            "CREATE FUNCTION KSRV_COGEN() RETURNS trigger LANGUAGE plpgsql AS $$\n"
            "BEGIN\n"
            "  IF TG_OP <> 'INSERT' THEN\n"
            "    IF TG_OP = 'DELETE' OR NEW.COD_EMPR IS DISTINCT FROM OLD.COD_EMPR OR NEW.OPC_CERT IS "
            "DISTINCT FROM "
            "OLD.OPC_CERT OR NEW.RMT_BOPE IS DISTINCT FROM OLD.RMT_BOPE THEN\n"
            "      DELETE FROM NM_COGEN WHERE %1;\n"
            "    ELSE\n"
            "      UPDATE NM_COGEN SET COD_EMPL = NEW.COD_EMPL, NRO_CONT = NEW.NRO_CONT WHERE %1;\n"
            "      RETURN NEW;\n"
            "    END IF;\n"
            "  END IF;\n"
            "  IF TG_OP = 'DELETE' THEN\n"
            "    RETURN OLD;\n"
            "  END IF;\n"
            "  IF NEW.RMT_BOPE IS NOT NULL AND %2 THEN\n"
            "    IF EXISTS (SELECT 1 FROM NM_COGEN WHERE COD_EMPR = NEW.COD_EMPR AND OPC_CERT = NEW.OPC_CERT "
            "AND RMT_BOPE = NEW.RMT_BOPE) THEN\n"
            "      RAISE EXCEPTION 'El consecutivo generado ya está registrado para la empresa y la "
            "opción';\n"
            "    END IF;\n"
            "    INSERT INTO NM_COGEN (COD_EMPR, OPC_CERT, RMT_BOPE, COD_EMPL, NRO_CONT) "
            "VALUES (NEW.COD_EMPR, NEW.OPC_CERT, NEW.RMT_BOPE, NEW.COD_EMPL, NEW.NRO_CONT);\n"
            "  END IF;\n"
            "  RETURN NEW;\n"
            "END $$")
            .arg(holder, Generated("NEW")),
        QStringLiteral("CREATE TRIGGER NM_CONBP_COGEN AFTER INSERT OR UPDATE OR DELETE ON NM_CONBP "
                       "FOR EACH ROW EXECUTE FUNCTION KSRV_COGEN()"),
    };
}

QStringList GeneratedConsecutiveDdl(TEngine engine) {
    if (engine == TEngine::Postgres)
        return PostgresGeneratedConsecutiveDdl();
    const QString holder =
        QStringLiteral("COD_EMPR = %1.COD_EMPR AND OPC_CERT = %1.OPC_CERT AND RMT_BOPE = %1.RMT_BOPE "
                       "AND COD_EMPL = %1.COD_EMPL AND NRO_CONT = %1.NRO_CONT");
    const QString triple =
        QStringLiteral("COD_EMPR = %1.COD_EMPR AND OPC_CERT = %1.OPC_CERT AND RMT_BOPE = %1.RMT_BOPE");
    // Stops the statement with a message of its own rather than the primary key's, which would
    // read as a repeated register key.
    const QString refuse =
        QStringLiteral(
            "SELECT RAISE(ABORT, 'El consecutivo generado ya está registrado para la empresa y la opción') "
            "WHERE NEW.RMT_BOPE IS NOT NULL AND %1 AND EXISTS (SELECT 1 FROM NM_COGEN WHERE %2);")
            .arg(Generated("NEW"), triple.arg(QLatin1String("NEW")));
    const QString take =
        QStringLiteral("INSERT INTO NM_COGEN (COD_EMPR, OPC_CERT, RMT_BOPE, COD_EMPL, NRO_CONT) "
                       "SELECT NEW.COD_EMPR, NEW.OPC_CERT, NEW.RMT_BOPE, NEW.COD_EMPL, NEW.NRO_CONT WHERE "
                       "NEW.RMT_BOPE IS NOT NULL AND %1;")
            .arg(Generated("NEW"));
    const QString tripleChanged = QStringLiteral("NEW.COD_EMPR IS NOT OLD.COD_EMPR OR NEW.OPC_CERT IS NOT "
                                                 "OLD.OPC_CERT OR NEW.RMT_BOPE IS NOT OLD.RMT_BOPE");
    return {
        QStringLiteral("CREATE TABLE NM_COGEN (\n"
                       "  COD_EMPR SMALLINT NOT NULL,\n"
                       "  OPC_CERT CHAR(2) COLLATE RTRIM NOT NULL,\n"
                       "  RMT_BOPE INTEGER NOT NULL,\n"
                       "  COD_EMPL DOUBLE NOT NULL,\n"
                       "  NRO_CONT VARCHAR(12) COLLATE RTRIM NOT NULL,\n"
                       "  PRIMARY KEY (COD_EMPR, OPC_CERT, RMT_BOPE)\n"
                       ")"),
        // Each generated number of the register once, the earliest stored row holding it.
        QStringLiteral("INSERT OR IGNORE INTO NM_COGEN (COD_EMPR, OPC_CERT, RMT_BOPE, COD_EMPL, NRO_CONT) "
                       "SELECT COD_EMPR, OPC_CERT, RMT_BOPE, COD_EMPL, NRO_CONT FROM NM_CONBP c "
                       "WHERE RMT_BOPE IS NOT NULL AND %1 ORDER BY c.rowid")
            .arg(Generated("c")),
        QStringLiteral("CREATE TRIGGER NM_CONBP_COGEN_INS AFTER INSERT ON NM_CONBP BEGIN %1 %2 END")
            .arg(refuse, take),
        QStringLiteral("CREATE TRIGGER NM_CONBP_COGEN_DEL AFTER DELETE ON NM_CONBP BEGIN "
                       "DELETE FROM NM_COGEN WHERE %1; END")
            .arg(holder.arg(QLatin1String("OLD"))),
        // A new number (or company, or option): the row gives up the old one and takes the new.
        QStringLiteral(
            "CREATE TRIGGER NM_CONBP_COGEN_NUM AFTER UPDATE OF COD_EMPR, OPC_CERT, RMT_BOPE ON NM_CONBP "
            "WHEN %1 BEGIN DELETE FROM NM_COGEN WHERE %2; %3 %4 END")
            .arg(tripleChanged, holder.arg(QLatin1String("OLD")), refuse, take),
        // The same number for another employee or contract: the holder's key follows the row.
        QStringLiteral(
            "CREATE TRIGGER NM_CONBP_COGEN_KEY AFTER UPDATE OF COD_EMPL, NRO_CONT ON NM_CONBP "
            "WHEN NOT (%1) AND (NEW.COD_EMPL IS NOT OLD.COD_EMPL OR NEW.NRO_CONT IS NOT OLD.NRO_CONT) BEGIN "
            "UPDATE NM_COGEN SET COD_EMPL = NEW.COD_EMPL, NRO_CONT = NEW.NRO_CONT WHERE %2; END")
            .arg(tripleChanged, holder.arg(QLatin1String("OLD"))),
    };
}

} // namespace knmconbp
