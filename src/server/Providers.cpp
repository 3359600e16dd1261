/*
 * Builds the table of providers once, on first use, and answers lookups in it by name. An entry
 * holds a statement with the tables it reads, and also what governs writing: the update table, its
 * key columns and the company or user column. Resolver::Apply takes its target table and required
 * keys from an entry, so an edit here changes what may be written as well as what is read.
 */
#include "Providers.h"

namespace knmconbp {

namespace {

// Joins statement lines the way the client datasets store them: CR LF after every line.
QString Lines(std::initializer_list<const char*> lines)
{
    // The last line gets its CR LF too: {"SELECT * FROM NM_CONBP"} gives 22 characters plus 2, so
    // 24.
    QString text;
    for (const char* line : lines) {
        text += QLatin1String(line);
        text += QLatin1String("\r\n");
    }
    return text;
}

// An omitted updateTable stays empty, which makes the provider read-only. UserColumn, Related and
// the flags have no argument here and are set on the result afterwards.
TProviderDef Def(const QString& name, const QString& statement, const QStringList& tables, const QString& updateTable = {},
                 const QStringList& keys = {}, const QString& companyColumn = {})
{
    TProviderDef p;
    p.Name = name;
    p.Statement = statement;
    p.Tables = tables;
    p.UpdateTable = updateTable;
    p.KeyColumns = keys;
    p.CompanyColumn = companyColumn;
    return p;
}

std::vector<TProviderDef> BuildProviders()
{
    const QString conbp = QStringLiteral("NM_CONBP");
    const QString tipce = QStringLiteral("NM_TIPCE");
    std::vector<TProviderDef> p;
    p.push_back(Def(QStringLiteral("DtsPNmConbp"), Lines({"SELECT * FROM NM_CONBP"}), {conbp}, conbp,
                 {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT"), QStringLiteral("OPC_CERT")},
                 QStringLiteral("COD_EMPR")));
    // back() is still DtsPNmConbp here and in the loop below; another push_back in between would
    // put these settings on the wrong entry.
    p.back().UniqueGeneratedConsecutive = true;
    // The register shows the employee's names and internal code beside each row; a user asks for
    // rows by them as well.
    const QString employee = QStringLiteral("KREL.COD_EMPR = KQBE.COD_EMPR AND KREL.COD_EMPL = KQBE.COD_EMPL");
    for (const char* column : {"NOM_EMPL", "APE_EMPL", "COD_INTE"})
        p.back().Related.push_back({QLatin1String(column), QStringLiteral("BI_EMPLE"), employee});
    p.push_back(Def(QStringLiteral("DtsPNmContr"),
                 Lines({"select distinct cod_empl, nro_cont", "from nm_contr", "where cod_empr = :pcodempr and",
                        "           cod_empl = :pcodempl"}),
                 {QStringLiteral("NM_CONTR")}));
    p.push_back(Def(QStringLiteral("DtsPEmpleado"),
                 Lines({"select a.nom_empl, a.ape_empl, a.cod_inte", "from bi_emple a, nm_contr b",
                        "where a.cod_empr = b.cod_empr and", "           a.cod_empl = b.cod_empl and",
                        "           a.cod_empr = :pcodempr and", "           a.cod_empl = :pcodempl and",
                        "           b.nro_cont = :pnrocont"}),
                 {QStringLiteral("BI_EMPLE"), QStringLiteral("NM_CONTR")}));
    p.push_back(Def(QStringLiteral("DtsPConsecutivo"),
                 Lines({"SELECT RMT_BOPE", "FROM NM_CONBP", "WHERE COD_EMPR = :PCODEMPR AND",
                        "               RMT_BOPE = :PRMTBOPE", " "}),
                 {conbp}));
    p.push_back(Def(QStringLiteral("DtsPNmTipce"),
                 Lines({"SELECT *", "FROM NM_TIPCE", "WHERE COD_EMPR =:PCODEMPR", "      AND COD_TICE    =:PCODTICE",
                        "      AND OPC_CERT  =:POPCCERT"}),
                 {tipce}, tipce, {QStringLiteral("COD_EMPR"), QStringLiteral("COD_TICE")}));
    // Reads the same table as DtsPNmTipce without the COD_TICE condition, so it returns all of a
    // company's rows for one OPC_CERT, and it accepts no changes.
    p.push_back(Def(QStringLiteral("DtsPTipce"),
                 Lines({"SELECT *", "FROM NM_TIPCE", "WHERE COD_EMPR =:PCODEMPR", "         AND OPC_CERT  =:POPCCERT"}),
                 {tipce}));
    // The empty QString() keeps the update table's place so that a key can be given; the provider
    // stays read-only.
    p.push_back(Def(QStringLiteral("DtsGnEmpre"),
                 Lines({"SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR", "FROM GN_EMPRE",
                        "WHERE COD_EMPR = :PSM_COD_EMPR"}),
                 {QStringLiteral("GN_EMPRE")}, QString(), {QStringLiteral("COD_EMPR")}));
    // Notes per window, field, record and user. The user is the session's, bound by the server, so
    // nobody reads or writes another user's notes.
    TProviderDef notas = Def(QStringLiteral("DtsKNotas"),
                             Lines({"SELECT NOM_FORM, NOM_CAMP, VAL_LLAV, COD_USUA, ACT_HORA, TXT_NOTA", "FROM GN_NOTAS",
                                    "WHERE NOM_FORM = :NOM_FORM AND NOM_CAMP = :NOM_CAMP AND VAL_LLAV = :VAL_LLAV",
                                    "  AND COD_USUA = :KSRV_USER"}),
                             {QStringLiteral("GN_NOTAS")}, QStringLiteral("GN_NOTAS"),
                             {QStringLiteral("NOM_FORM"), QStringLiteral("NOM_CAMP"), QStringLiteral("VAL_LLAV"),
                              QStringLiteral("COD_USUA")});
    // Has to be set before the push_back, which stores a copy.
    notas.UserColumn = QStringLiteral("COD_USUA");
    p.push_back(notas);
    // The scratch provider: the statement is the client's; any table may be read.
    TProviderDef temporal;
    temporal.Name = QStringLiteral("DtsPTemporal");
    temporal.Tables = {conbp, tipce, QStringLiteral("NM_CONTR"), QStringLiteral("BI_EMPLE"), QStringLiteral("GN_EMPRE")};
    temporal.ClientCommandText = true;
    p.push_back(temporal);
    return p;
}

} // namespace

const std::vector<TProviderDef>& Providers()
{
    // Concurrent first calls wait until the one build is done. The vector never changes
    // afterwards, so pointers from FindProvider stay valid until the program exits.
    static const std::vector<TProviderDef> providers = BuildProviders();
    return providers;
}

const TProviderDef* FindProvider(const QString& name)
{
    for (const auto& p : Providers())
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

bool IsCompanyParam(const QString& name)
{
    // Letter case is ignored because the statements use both: :pcodempr in DtsPNmContr, :PCODEMPR
    // in DtsPConsecutivo. A statement that takes its company under a new name needs that name
    // added here, or the answer for it is false.
    static const QStringList names = {QStringLiteral("PCODEMPR"), QStringLiteral("PSM_COD_EMPR"), QStringLiteral("P_COD_EMPR")};
    return names.contains(name, Qt::CaseInsensitive);
}

} // namespace knmconbp
