/*
 * Keeps the database schema as data and derives from it the DDL for SQLite and PostgreSQL, the
 * conversion of values before they are stored and the field definitions of data packets. Tables()
 * builds the list on first use, and FindTable and TTableDef::Find hand out pointers into it.
 * SchemaDdl walks the same list, CreateTableDdl spells each table, and a type function is picked
 * by engine. ColumnValue takes one column definition and either returns a value that fits it or
 * throws EDatabaseError through Refuse.
 */
#include "Catalog.h"
#include "rtl/SysUtils.h"

#include <QDateTime>
#include <cmath>
#include <limits>

namespace knmconbp {

namespace {

using T = TFieldType;

// Size counts for the two text types only; other columns pass 0 to reach notNull. A text column
// needs a real size, since with 0 ColumnValue would refuse any text but blanks.
TColumnDef Col(const char* name, TFieldType type, int size = 0, bool notNull = false)
{
    return {QString::fromLatin1(name), type, size, notNull};
}

// The order of the tables here is the order of their CREATE statements. Each name in a primary key
// must be a column of the same table, because SchemaDdl dereferences what Find returns for it.
std::vector<TTableDef> BuildTables()
{
    std::vector<TTableDef> t;
    t.push_back({QStringLiteral("GN_EMPRE"),
                 {Col("COD_EMPR", T::ftSmallint, 0, true), Col("INI_EMPR", T::ftFixedChar, 10, true),
                  Col("NOM_EMPR", T::ftFixedChar, 80, true), Col("BMP_REPO", T::ftBlob),
                  Col("NIT_EMPR", T::ftFloat, 0, true), Col("PAI_EMPR", T::ftSmallint)},
                 {QStringLiteral("COD_EMPR")}});
    t.push_back({QStringLiteral("BI_EMPLE"),
                 {Col("COD_EMPR", T::ftSmallint, 0, true), Col("COD_EMPL", T::ftFloat, 0, true),
                  Col("NOM_EMPL", T::ftString, 25), Col("APE_EMPL", T::ftString, 40),
                  Col("COD_INTE", T::ftString, 6)},
                 {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL")}});
    t.push_back({QStringLiteral("NM_CONTR"),
                 {Col("COD_EMPR", T::ftSmallint, 0, true), Col("COD_EMPL", T::ftFloat, 0, true),
                  Col("NRO_CONT", T::ftFixedChar, 12, true), Col("FEC_INIC", T::ftDateTime),
                  Col("FEC_TERM", T::ftDateTime), Col("SAL_BASI", T::ftFloat)},
                 {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT")}});
    // OPC_CERT is not part of the key, so several types of a company may share one option; code
    // that looks a type up by option has to expect more than one row.
    t.push_back({QStringLiteral("NM_TIPCE"),
                 {Col("ACT_USUA", T::ftFixedChar, 8), Col("ACT_HORA", T::ftDateTime),
                  Col("ACT_ESTA", T::ftFixedChar, 1), Col("COD_EMPR", T::ftSmallint, 0, true),
                  Col("COD_TICE", T::ftInteger, 0, true), Col("DES_TICE", T::ftFixedChar, 80),
                  Col("BON_PENS", T::ftFixedChar, 1), Col("SEC_CERT", T::ftFixedChar, 1),
                  Col("NUM_SECU", T::ftInteger), Col("OPC_CERT", T::ftFixedChar, 2)},
                 {QStringLiteral("COD_EMPR"), QStringLiteral("COD_TICE")}});
    // NRO_CONT is varying text here but fixed text of 12 in NM_CONTR, so ColumnValue pads the one
    // and not the other, and comparisons must disregard trailing blanks. The key allows one row
    // per company, employee, contract and option; it does not stop two rows from having the same
    // RMT_BOPE.
    t.push_back({QStringLiteral("NM_CONBP"),
                 {Col("ACT_USUA", T::ftString, 8), Col("ACT_HORA", T::ftDateTime),
                  Col("ACT_ESTA", T::ftFixedChar, 1), Col("COD_EMPR", T::ftSmallint, 0, true),
                  Col("RMT_BOPE", T::ftInteger), Col("COD_EMPL", T::ftFloat, 0, true),
                  Col("NRO_CONT", T::ftString, 12, true), Col("FEC_EXPE", T::ftDateTime),
                  Col("OPC_CERT", T::ftFixedChar, 2, true), Col("CAS_CONT", T::ftInteger)},
                 {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT"),
                  QStringLiteral("OPC_CERT")}});
    // Platform tables: users, their companies, program locations, notes.
    t.push_back({QStringLiteral("GN_USUAR"),
                 {Col("COD_USUA", T::ftString, 8, true), Col("NOM_USUA", T::ftString, 60),
                  Col("TIP_USUA", T::ftString, 10, true), Col("EMP_DEFA", T::ftSmallint),
                  Col("PWD_SALT", T::ftBlob, 0, true), Col("PWD_HASH", T::ftBlob, 0, true),
                  Col("PWD_ITER", T::ftInteger, 0, true)},
                 {QStringLiteral("COD_USUA")}});
    t.push_back({QStringLiteral("GN_USUEM"),
                 {Col("COD_USUA", T::ftString, 8, true), Col("COD_EMPR", T::ftSmallint, 0, true)},
                 {QStringLiteral("COD_USUA"), QStringLiteral("COD_EMPR")}});
    t.push_back({QStringLiteral("GN_PROGR"),
                 {Col("COD_PROG", T::ftString, 20, true), Col("PAT_PROG", T::ftString, 255)},
                 {QStringLiteral("COD_PROG")}});
    // One note per user for each form, field and key value; the text itself is outside the key.
    t.push_back({QStringLiteral("GN_NOTAS"),
                 {Col("NOM_FORM", T::ftString, 40, true), Col("NOM_CAMP", T::ftString, 40, true),
                  Col("VAL_LLAV", T::ftString, 120, true), Col("COD_USUA", T::ftString, 8, true),
                  Col("ACT_HORA", T::ftDateTime), Col("TXT_NOTA", T::ftString, 4000)},
                 {QStringLiteral("NOM_FORM"), QStringLiteral("NOM_CAMP"), QStringLiteral("VAL_LLAV"),
                  QStringLiteral("COD_USUA")}});
    // Sessions of the network server, where every server process on the database sees them:
    // the SHA-256 of the secret (never the secret), the user, the password proof, and when the
    // session was opened and last used (seconds since the epoch).
    t.push_back({QStringLiteral("GN_SESIO"),
                 {Col("HAS_SESI", T::ftString, 64, true), Col("COD_USUA", T::ftString, 8, true),
                  Col("PRU_PASS", T::ftBlob, 0, true), Col("FEC_CREA", T::ftFloat, 0, true),
                  Col("FEC_ULTI", T::ftFloat, 0, true)},
                 {QStringLiteral("HAS_SESI")}});
    // Failed logins per user since the last good one, so that guessing is slowed down.
    t.push_back({QStringLiteral("GN_INTEN"),
                 {Col("COD_USUA", T::ftString, 8, true), Col("NUM_FALL", T::ftInteger, 0, true),
                  Col("FEC_ULTI", T::ftFloat, 0, true)},
                 {QStringLiteral("COD_USUA")}});
    return t;
}

// SQLite does not enforce the declared widths, so it is ColumnValue that keeps a text within
// c.Size. The collation belongs to the column, and the primary key's index follows it.
QString SqliteType(const TColumnDef& c) {
    switch (c.Type) {
    case T::ftString: return QStringLiteral("VARCHAR(%1) COLLATE RTRIM").arg(c.Size);
    case T::ftFixedChar: return QStringLiteral("CHAR(%1) COLLATE RTRIM").arg(c.Size);
    case T::ftSmallint: return QStringLiteral("SMALLINT");
    case T::ftInteger: return QStringLiteral("INTEGER");
    case T::ftFloat: return QStringLiteral("DOUBLE");
    case T::ftDateTime: return QStringLiteral("DATETIME");
    case T::ftBlob: return QStringLiteral("BLOB");
    case T::ftUnknown: break;
    }
    // Reached by ftUnknown only. The switch has no default label, so a compiler can warn when a
    // new field type is not handled.
    return QStringLiteral("TEXT");
}

// char(n) ignores trailing blanks when it compares, which is what RTRIM gives on SQLite; the
// moments keep milliseconds, as the text SQLite stores does.
QString PostgresType(const TColumnDef& c) {
    switch (c.Type) {
    case T::ftString:
        return QStringLiteral("VARCHAR(%1)").arg(c.Size);
    case T::ftFixedChar:
        return QStringLiteral("CHAR(%1)").arg(c.Size);
    case T::ftSmallint:
        return QStringLiteral("SMALLINT");
    case T::ftInteger:
        return QStringLiteral("INTEGER");
    case T::ftFloat:
        return QStringLiteral("DOUBLE PRECISION");
    case T::ftDateTime:
        // A timestamp without time zone: PostgreSQL keeps no offset with the value.
        return QStringLiteral("TIMESTAMP(3)");
    case T::ftBlob:
        return QStringLiteral("BYTEA");
    case T::ftUnknown:
        break;
    }
    return QStringLiteral("TEXT");
}

// Being noreturn, it lets ColumnValue carry on after a failed check without a return of its own.
// The three arguments are replaced in one pass, so a "%1" inside the refused value stays as it is.
// Example: "Invalid value for GN_EMPRE.COD_EMPR: 40000 is out of range".
[[noreturn]] void Refuse(const TColumnDef& c, const QString& table, const QString& why)
{
    throw EDatabaseError(QStringLiteral("Invalid value for %1.%2: %3").arg(table, c.Name, why));
}

} // namespace

// Returns null when no column has the name. The pointer leads into Columns and is good only while
// that vector is neither changed nor destroyed.
const TColumnDef* TTableDef::Find(const QString& column) const
{
    for (const auto& c : Columns)
        if (c.Name.compare(column, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const std::vector<TTableDef>& Tables()
{
    // Built once, on the first call, and constant from then on, so pointers from FindTable and
    // Find into this list stay valid while the program runs. C++ makes the initialization of a
    // local static thread-safe.
    static const std::vector<TTableDef> tables = BuildTables();
    return tables;
}

const TTableDef* FindTable(const QString& name)
{
    for (const auto& t : Tables())
        if (t.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Text columns compare with RTRIM so that a fixed-width value stored padded and the same value
// sent unpadded are equal, as they are in char(n) columns of other engines.
QString CreateTableDdl(const TTableDef& t, TEngine engine) {
    // Each column becomes one part, such as "COD_EMPR SMALLINT NOT NULL", and the key clause comes
    // last because it names columns declared before it.
    QStringList parts;
    for (const auto& c : t.Columns)
        parts << QStringLiteral("%1 %2%3").arg(c.Name,
                                              engine == TEngine::Postgres ? PostgresType(c) : SqliteType(c),
                                              c.NotNull ? QStringLiteral(" NOT NULL") : QString());
    parts << QStringLiteral("PRIMARY KEY (%1)").arg(t.PrimaryKey.join(QStringLiteral(", ")));
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(t.Name, parts.join(QStringLiteral(",\n  ")));
}

// Tables come before indexes, which need them to exist. NM_COGEN and its triggers are not in this
// list; GeneratedConsecutiveDdl gives them, and they refer to NM_CONBP and NM_TIPCE.
QStringList SchemaDdl(TEngine engine) {
    QStringList ddl;
    for (const auto& t : Tables())
        ddl << CreateTableDdl(t, engine);
    if (engine == TEngine::Postgres) {
        // varchar compares trailing blanks on PostgreSQL; a key must not tell "C-1" from "C-1   "
        // (what a contract's char(12) number gives), as SQLite's RTRIM does not.
        for (const auto& t : Tables()) {
            QStringList parts;
            bool varying = false;
            for (const auto& k : t.PrimaryKey) {
                // Only ftString needs rtrim, as CHAR already ignores trailing blanks. NM_CONBP
                // gives (COD_EMPR, COD_EMPL, rtrim(NRO_CONT), OPC_CERT).
                const bool text = t.Find(k)->Type == T::ftString;
                varying = varying || text;
                parts << (text ? QStringLiteral("rtrim(%1)").arg(k) : k);
            }
            // A key without varying text, such as that of NM_CONTR, is covered by its primary key
            // and gets no second index.
            if (varying)
                ddl << QStringLiteral("CREATE UNIQUE INDEX %1_KEY ON %1 (%2)")
                           .arg(t.Name, parts.join(QStringLiteral(", ")));
        }
    }
    // Not unique, since a number may be repeated within an option. It serves searches by company
    // and option, such as the MAX(RMT_BOPE) that CheckGeneratedConsecutive reads.
    ddl << QStringLiteral("CREATE INDEX NM_CONBP_OPC ON NM_CONBP (COD_EMPR, OPC_CERT, RMT_BOPE)");
    return ddl;
}

// A list of what is accepted: a type not named here, QTime for instance, is refused until it is
// added. UnknownType is the type of an invalid QVariant, so null counts as a single value.
bool IsSingleValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QDateTime: return true;
    default: break;
    }
    return false;
}

QVariant ColumnValue(const TColumnDef& c, const QVariant& value, const QString& table)
{
    // Null passes even for a NOT NULL column: NotNull is not looked at here, and the constraint in
    // the DDL is what rejects it.
    if (value.isNull() || !value.isValid())
        return QVariant();
    // Only single values reach a column: a list or a map would otherwise convert to empty text.
    if (!IsSingleValue(value))
        Refuse(c, table, QStringLiteral("a %1 is not a single value").arg(QString::fromLatin1(value.typeName())));
    bool ok = true;
    switch (c.Type) {
    case T::ftString:
    case T::ftFixedChar: {
        QString text = value.toString();
        if (text.size() > c.Size) {
            // Blanks beyond the width are padding, not content.
            QString trimmed = text;
            // Stops at the width, so blanks inside it are kept. With a width of 6, "ABC123  "
            // becomes "ABC123", while "ABC1234" has no blank to drop and is refused.
            while (trimmed.size() > c.Size && trimmed.endsWith(QLatin1Char(' ')))
                trimmed.chop(1);
            if (trimmed.size() > c.Size)
                Refuse(c, table, QStringLiteral("longer than %1 characters").arg(c.Size));
            text = trimmed;
        }
        // "S" for a CHAR(2) becomes "S " and an empty text becomes two blanks. Varying text is
        // never padded.
        if (c.Type == T::ftFixedChar && text.size() < c.Size)
            text = text.leftJustified(c.Size, QLatin1Char(' '));
        return text;
    }
    case T::ftSmallint:
    case T::ftInteger: {
        const qlonglong n = value.toLongLong(&ok);
        // A double with a fraction converts to a whole number without clearing ok, so it is
        // compared with the result: 3.5 is refused and 3.0 passes.
        if (!ok || (value.typeId() == QMetaType::Double && double(n) != value.toDouble()))
            Refuse(c, table, QStringLiteral("\"%1\" is not an integer").arg(value.toString()));
        // The limits are checked in 64 bits, before the value is narrowed to int. 40000 is refused
        // for a Smallint, whose maximum is 32767, and accepted for an Integer.
        const qlonglong lo = c.Type == T::ftSmallint ? std::numeric_limits<qint16>::min() : std::numeric_limits<qint32>::min();
        const qlonglong hi = c.Type == T::ftSmallint ? std::numeric_limits<qint16>::max() : std::numeric_limits<qint32>::max();
        if (n < lo || n > hi)
            Refuse(c, table, QStringLiteral("%1 is out of range").arg(n));
        return int(n);
    }
    case T::ftFloat: {
        const double d = value.toDouble(&ok);
        // A conversion can succeed and still give infinity or NaN, which isfinite turns away.
        if (!ok || !std::isfinite(d))
            Refuse(c, table, QStringLiteral("\"%1\" is not a number").arg(value.toString()));
        return d;
    }
    case T::ftDateTime: {
        // A date without a time converts too, and a text has to be in ISO form; an impossible date
        // such as 2024-02-30 gives an invalid result and is refused.
        QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            Refuse(c, table, QStringLiteral("\"%1\" is not a date and time").arg(value.toString()));
        return dt;
    }
    case T::ftBlob:
        // No size limit applies to a blob, and a text is converted to its UTF-8 bytes.
        return value.toByteArray();
    case T::ftUnknown: break;
    }
    return value;
}

TFieldDefData FieldDef(const TColumnDef& column, const QString& resultName)
{
    TFieldDefData f;
    // The caller's name is used, not the column's, so a result column can appear under another
    // name and keep its declared type.
    f.Name = resultName;
    f.DataType = column.Type;
    f.Size = (column.Type == T::ftString || column.Type == T::ftFixedChar) ? column.Size : 0;
    f.Required = column.NotNull;
    return f;
}

} // namespace knmconbp
