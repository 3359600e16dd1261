/*
 * Fills a database with invented companies, employees, contracts, certificate types and register
 * rows. InsertDemoData runs one helper per subject, and InsertBulkData generates a register of a
 * chosen size in a transaction of its own. Both compute names, dates and numbers from loop
 * counters, so the same settings give the same ones again. The demo helpers share EmployeeId and
 * ContractNo, which lets the register refer to employees and contracts written earlier without
 * reading them back. Both entry points share the name lists, kTypes and kOptions.
 */
#include "DemoData.h"
#include "Passwords.h"

#include <QDateTime>

namespace knmconbp {

namespace {

// The 15 first names and 12 surnames are cycled separately, so a pair comes back only after 60
// employees; the three demo companies need 54.
const char* const kFirstNames[] = {"Ana María", "Carlos Andrés", "Luisa Fernanda", "Jorge Enrique", "Diana Marcela",
                                   "Juan Pablo", "Martha Lucía", "Andrés Felipe", "Claudia Patricia", "Héctor Fabio",
                                   "Sandra Milena", "José Gregorio", "Paola Andrea", "Luis Alberto", "Gloria Inés"};
// Some surnames are longer than the 25 characters the register shows of them.
const char* const kSurnames[] = {"Gómez Restrepo", "Rodríguez de la Concepción Villamizar", "Martínez Ospina",
                                 "Hernández Cárdenas", "López de Mesa y Santamaría Uribe", "Ramírez Quintero",
                                 "Castaño Betancourt", "Jaramillo Arango", "Zuluaga de los Ríos Montoya",
                                 "Pérez Salazar", "Vélez Londoño", "Mosquera Valencia"};

// Employees sets the number of generated employees and also the size of the company's register,
// which is half of it.
struct TDemoCompany {
    int Code;
    const char* Initials;
    const char* Name;
    double Nit;
    int Employees;
};

// Code 1 is treated specially below: it gets the logo and the employee without a contract. The
// codes also enter EmployeeId and ContractNo, so changing one changes the keys derived from it.
const TDemoCompany kCompanies[] = {
    {1, "IANDINAS", "Industrias Andinas S.A.", 860012345.0, 30},
    {2, "COMVALLE", "Comercializadora del Valle Ltda.", 890301122.0, 16},
    {3, "SISALUD", "Servicios Integrales de Salud S.A.S.", 900456789.0, 8},
};

// One certificate type, written for each company. The texts are UTF-8 and go through U before they
// are stored.
struct TDemoType {
    int Code;
    const char* Description;
    const char* BonPens;
    const char* SecCert;
    int NumSecu; // 0: stored empty
    const char* Option;
};

// Types with and without generated series for each option.
const TDemoType kTypes[] = {
    {1, "Bono pensional tipo A (numeración automática)", "S", "S", 100, "BP"},
    {2, "Bono pensional tipo B (numeración manual)", "S", "N", 0, "BP"},
    {3, "Certificado de salario base", "S", "S", 0, "SB"},
    {4, "Certificado de salario mes a mes", "S", "N", 0, "MM"},
    {5, "Constancia laboral para fondo de pensiones", "N", "N", 0, "MM"},
    {6, "Certificado de salario base (numeración manual)", "S", "N", 0, "SB"},
    {7, "Salario mes a mes (numeración automática)", "S", "S", 500, "MM"},
};

// The demo company's logo (62 x 52, two mountains under a sun), for the listing header.
const unsigned char kLogoPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x3E, 0x00, 0x00, 0x00, 0x34, 0x08, 0x02, 0x00, 0x00, 0x00, 0x5D, 0x38, 0x1C,
    0x75, 0x00, 0x00, 0x01, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0xED, 0xD9, 0xD1, 0x0D, 0x02,
    0x21, 0x0C, 0xC6, 0xF1, 0x6F, 0x93, 0x5B, 0xC0, 0x09, 0xDC, 0xC3, 0x35, 0x1C, 0xC0, 0x51, 0x9C,
    0xCE, 0x19, 0x8C, 0x0F, 0xBE, 0xE9, 0x19, 0x12, 0x62, 0x38, 0x84, 0xB6, 0x1C, 0xD0, 0x9A, 0x92,
    0xFF, 0x00, 0xBF, 0xF4, 0x01, 0x9A, 0x80, 0x97, 0xD9, 0x03, 0xA7, 0x3B, 0xDD, 0xE9, 0x4E, 0xFF,
    0x6F, 0xFA, 0xED, 0xB2, 0x18, 0xA3, 0xAF, 0xE2, 0x6D, 0x06, 0xE8, 0x59, 0x37, 0x4B, 0x0F, 0x6D,
    0x6E, 0xBA, 0x1E, 0x0A, 0xDD, 0x44, 0xBD, 0xD3, 0x8D, 0xD2, 0xEF, 0x8F, 0xE7, 0xEE, 0x6E, 0x8A,
    0x1E, 0xED, 0xEE, 0x90, 0xB1, 0xA9, 0x47, 0x37, 0x4B, 0x3F, 0x9F, 0x9E, 0xB8, 0xE9, 0xFA, 0xC9,
    0xF4, 0xAC, 0x7B, 0x47, 0x7D, 0xAF, 0x7B, 0x7D, 0x39, 0x9E, 0xCB, 0x29, 0x7D, 0x4D, 0xAB, 0xEE,
    0x46, 0x7D, 0xAF, 0x1D, 0x86, 0xE8, 0xA6, 0xEB, 0x07, 0x6D, 0x8E, 0x2C, 0x37, 0x51, 0x7F, 0x38,
    0x5D, 0xBB, 0xEF, 0xEB, 0x02, 0x77, 0x55, 0xBF, 0xBA, 0x43, 0x1D, 0xE9, 0x62, 0x77, 0x41, 0x1F,
    0xDD, 0x62, 0x3D, 0x7A, 0xBB, 0xB3, 0xFA, 0xC4, 0x2D, 0xD3, 0x63, 0x80, 0x3B, 0xD1, 0x67, 0xDD,
    0x02, 0x3D, 0xC6, 0xB8, 0xA3, 0xBE, 0xE0, 0xE6, 0xEA, 0x31, 0xCC, 0xBD, 0x56, 0x75, 0xB3, 0xF4,
    0xD0, 0xE6, 0xA6, 0xEB, 0xA1, 0xD0, 0x4D, 0xD4, 0x43, 0xA7, 0x9B, 0xA2, 0x87, 0x5A, 0x77, 0x55,
    0x0F, 0xCD, 0xEE, 0xB2, 0x1E, 0xCA, 0xDD, 0x05, 0x3D, 0xF4, 0xBB, 0x7F, 0xE9, 0x61, 0xC2, 0x9D,
    0xD5, 0xC3, 0x8A, 0x7B, 0xAB, 0x87, 0x21, 0x77, 0xA2, 0x87, 0x2D, 0xF7, 0xB7, 0x1E, 0xE6, 0xDC,
    0x51, 0x0F, 0x8B, 0xEE, 0x10, 0x8C, 0xBA, 0x77, 0xA0, 0xCF, 0x72, 0xB7, 0xD2, 0x27, 0xBA, 0x9B,
    0xE8, 0x73, 0xDD, 0x72, 0xFA, 0x74, 0xB7, 0x90, 0xAE, 0xC1, 0xFD, 0xA1, 0xB3, 0xBE, 0x19, 0x54,
    0xE5, 0x74, 0xA7, 0xB3, 0x7A, 0x03, 0x7E, 0xD0, 0xB7, 0x62, 0xEA, 0x0C, 0xDC, 0xEA, 0x00, 0x00,
    0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,
};

// The order matters: the register loops compute an index from 0 to 2 and use it here, so 0 is
// "BP", 1 is "SB" and 2 is "MM".
const char* const kOptions[] = {"BP", "SB", "MM"};

// The literals with accents are UTF-8 bytes, so they are decoded as such.
QString U(const char* text) { return QString::fromUtf8(text); }

// Day 0 is 2 January 2023 at 07:30, and negative days lie before it: Moment(29, 1) is 31 January
// 2023 at 07:31. The minutes are added to the time alone, so they must stay below 990 or the clock
// wraps past midnight without moving the date.
QDateTime Moment(int day, int minute)
{
    return QDateTime(QDate(2023, 1, 2).addDays(day), QTime(7, 30).addSecs(minute * 60));
}

// Each company has a block of ten million: company 2, employee 3 gives 90,000,000 + 3,000 + 51 =
// 90003051. The last term is at most 102, less than the step of 1,000, so identifications grow
// with n and do not repeat within a company.
double EmployeeId(int company, int n) { return 10000000.0 * (company + 7) + 1000.0 * n + 17.0 * (n % 7); }

// Company, employee padded to four digits, and contract: ContractNo(1, 3, 2) is "1-0003-2".
QString ContractNo(int company, int n, int k) { return QStringLiteral("%1-%2-%3").arg(company).arg(n, 4, 10, QLatin1Char('0')).arg(k); }

void InsertCompanies(IDatabase& db)
{
    TableWriter w(db, QStringLiteral("GN_EMPRE"),
                  {QStringLiteral("COD_EMPR"), QStringLiteral("INI_EMPR"), QStringLiteral("NOM_EMPR"),
                   QStringLiteral("BMP_REPO"), QStringLiteral("NIT_EMPR"), QStringLiteral("PAI_EMPR")});
    for (const auto& c : kCompanies) {
        // Only company 1 has a logo; the others store null, so both cases occur in the data.
        const QVariant logo = c.Code == 1 ? QVariant(QByteArray(reinterpret_cast<const char*>(kLogoPng), sizeof kLogoPng)) : QVariant();
        w.Insert({c.Code, U(c.Initials), U(c.Name), logo, c.Nit, 169});
    }
}

// Writes each employee together with its contracts. The identifications and contract numbers come
// from EmployeeId and ContractNo, the same functions the register uses later.
void InsertEmployees(IDatabase& db)
{
    TableWriter emp(db, QStringLiteral("BI_EMPLE"),
                    {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NOM_EMPL"),
                     QStringLiteral("APE_EMPL"), QStringLiteral("COD_INTE")});
    TableWriter con(db, QStringLiteral("NM_CONTR"),
                    {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT"),
                     QStringLiteral("FEC_INIC"), QStringLiteral("FEC_TERM"), QStringLiteral("SAL_BASI")});
    // Runs on across the companies, unlike n, so the second company does not start again with the
    // same names and internal codes: its first employee has seq 30 and code E0031.
    int seq = 0;
    for (const auto& c : kCompanies) {
        for (int n = 1; n <= c.Employees; ++n, ++seq) {
            const double id = EmployeeId(c.Code, n);
            // Stepping the surnames by 5, which shares no factor with 12, still reaches each of
            // them while neighbours in the list get different ones.
            emp.Insert({c.Code, id, U(kFirstNames[seq % std::size(kFirstNames)]),
                        U(kSurnames[(seq * 5) % std::size(kSurnames)]), QStringLiteral("E%1").arg(seq + 1, 4, 10, QLatin1Char('0'))});
            // Every third employee has a second, later contract; the first one ended.
            const int contracts = n % 3 == 0 ? 2 : 1;
            for (int k = 1; k <= contracts; ++k) {
                // Contracts of one employee do not overlap. For n = 3 the first starts on day -789
                // and ends on day -409, and the second starts on day -389, 20 days later.
                const QDateTime start = Moment(-900 + 37 * n + 400 * (k - 1), 0);
                // Only the last contract has no end date, so each of these employees has exactly
                // one open contract.
                const QVariant end = k < contracts ? QVariant(start.addDays(380)) : QVariant();
                con.Insert({c.Code, id, ContractNo(c.Code, n, k), start, end, 1300000.0 + 25000.0 * (seq % 40)});
            }
        }
        // An employee without any contract in the company, to show the refusal.
        if (c.Code == 1)
            emp.Insert({c.Code, 99999999.0, U("Sin Contrato"), U("Vigente Ninguno"), QStringLiteral("E9999")});
    }
}

// Writes the certificate types of each company and then its register. It relies on InsertEmployees
// having used the same company table, because it recomputes the keys instead of looking them up.
void InsertTypesAndRegister(IDatabase& db)
{
    TableWriter tipce(db, QStringLiteral("NM_TIPCE"),
                      {QStringLiteral("ACT_USUA"), QStringLiteral("ACT_HORA"), QStringLiteral("ACT_ESTA"),
                       QStringLiteral("COD_EMPR"), QStringLiteral("COD_TICE"), QStringLiteral("DES_TICE"),
                       QStringLiteral("BON_PENS"), QStringLiteral("SEC_CERT"), QStringLiteral("NUM_SECU"),
                       QStringLiteral("OPC_CERT")});
    TableWriter reg(db, QStringLiteral("NM_CONBP"),
                    {QStringLiteral("ACT_USUA"), QStringLiteral("ACT_HORA"), QStringLiteral("ACT_ESTA"),
                     QStringLiteral("COD_EMPR"), QStringLiteral("RMT_BOPE"), QStringLiteral("COD_EMPL"),
                     QStringLiteral("NRO_CONT"), QStringLiteral("FEC_EXPE"), QStringLiteral("OPC_CERT")});
    for (const auto& c : kCompanies) {
        for (const auto& t : kTypes) {
            // A zero in kTypes stands for no number and is stored as null, not as 0.
            const QVariant numSecu = t.NumSecu ? QVariant(t.NumSecu) : QVariant();
            tipce.Insert({QStringLiteral("DEMO"), Moment(0, 0), QStringLiteral("A"), c.Code, t.Code,
                          U(t.Description), U(t.BonPens), U(t.SecCert), numSecu, U(t.Option)});
        }
        // Certificates issued so far: the generated series continue from their stored maximum.
        int next[3] = {100, 1, 0};
        // Half the employees, rounded down, so n stays within those that InsertEmployees wrote:
        // 15, 8 and 4 rows.
        const int rows = c.Employees / 2;
        for (int n = 1; n <= rows; ++n) {
            const int option = n % 3;
            // Options 0 and 1 count up from their own start, while option 2 takes 5000 + n. The
            // rows n = 1 to 4 therefore get the numbers 1, 5002, 100 and 2.
            const int number = option == 2 ? 5000 + n : next[option]++;
            // The change time falls two days after the issue date: for n = 1, 31 January 2023
            // 07:31 and 29 January. Every fourth row has the state M, the others A. Contract 1 is
            // used because each employee has at least that one.
            reg.Insert({QStringLiteral("DEMO"), Moment(20 + 9 * n, n), QString(QLatin1Char(n % 4 ? 'A' : 'M')), c.Code, number,
                        EmployeeId(c.Code, n), ContractNo(c.Code, n, 1), QDateTime(Moment(18 + 9 * n, 0).date(), QTime(0, 0)) /* an issue date has no time */, U(kOptions[option])});
        }
    }
}

// Writes the demo users and, in GN_USUEM, the companies open to each. The data module's company
// restriction reads that same table when a request covers several companies.
void InsertUsers(IDatabase& db, const TDemoSettings& settings)
{
    TableWriter users(db, QStringLiteral("GN_USUAR"),
                      {QStringLiteral("COD_USUA"), QStringLiteral("NOM_USUA"), QStringLiteral("TIP_USUA"),
                       QStringLiteral("EMP_DEFA"), QStringLiteral("PWD_SALT"), QStringLiteral("PWD_HASH"),
                       QStringLiteral("PWD_ITER")});
    TableWriter rights(db, QStringLiteral("GN_USUEM"), {QStringLiteral("COD_USUA"), QStringLiteral("COD_EMPR")});
    struct TUser {
        const char* Code;
        const char* Name;
        const char* Type;
        int DefaultCompany;
        std::vector<int> Companies;
    };
    // The default company must also be in the user's list, as it is in both rows here.
    const TUser demoUsers[] = {{"DEMO", "Usuario de demostración", "ADMIN", 1, {1, 2, 3}},
                               {"AUXILIAR", "Auxiliar de nómina", "AUXILIAR", 2, {2}}};
    for (const auto& u : demoUsers) {
        // Called per user although the password is the same. Salt, hash and iteration count from
        // one call are stored together, because a later check has to repeat the calculation with
        // the same salt and count.
        const TPasswordHash h = HashPassword(settings.Password, settings.PasswordCost);
        users.Insert({U(u.Code), U(u.Name), U(u.Type), u.DefaultCompany, h.Salt, h.Hash, h.Iterations});
        for (int company : u.Companies)
            rights.Insert({U(u.Code), company});
    }
}

// Writes where the companion programs are found, with paths both with and without a blank.
void InsertProgramLocations(IDatabase& db)
{
    TableWriter w(db, QStringLiteral("GN_PROGR"), {QStringLiteral("COD_PROG"), QStringLiteral("PAT_PROG")});
    w.Insert({QStringLiteral("KBiEmple"), QStringLiteral("/opt/knmconbp/programas/KBiEmple.so")});
    w.Insert({QStringLiteral("KNmTipce"), QStringLiteral("/opt/knmconbp/programas/KNmTipce.so")});
    // A location with a blank, which the answer must quote.
    w.Insert({QStringLiteral("KNmContr"), QStringLiteral("/opt/knmconbp/programas de nomina/KNmContr.so")});
}

} // namespace

// Companies come first and employees before the register, so that the rows a later step refers to
// are already there. No transaction is opened here; a caller that wants all or nothing has to open
// one.
void InsertDemoData(IDatabase& db, const TDemoSettings& settings)
{
    InsertCompanies(db);
    InsertEmployees(db);
    InsertTypesAndRegister(db);
    InsertUsers(db, settings);
    InsertProgramLocations(db);
}

// Spreads the rows evenly over the companies. Keys depend only on the row index and the number of
// companies, so running it twice with the same settings on one database produces the same keys
// again.
void InsertBulkData(IDatabase& db, const TBulkSettings& settings)
{
    // At least 1, because the row loop divides by it.
    const int companies = std::max(1, settings.Companies);
    Transaction tx(db);
    {
        // The block ends the life of this query and of the two writers before the large loop
        // starts.
        auto exists = db.Prepare(QStringLiteral("SELECT 1 FROM GN_EMPRE WHERE COD_EMPR = :c"));
        TableWriter company(db, QStringLiteral("GN_EMPRE"),
                            {QStringLiteral("COD_EMPR"), QStringLiteral("INI_EMPR"), QStringLiteral("NOM_EMPR"),
                             QStringLiteral("NIT_EMPR"), QStringLiteral("PAI_EMPR")});
        TableWriter tipce(db, QStringLiteral("NM_TIPCE"),
                          {QStringLiteral("COD_EMPR"), QStringLiteral("COD_TICE"), QStringLiteral("DES_TICE"),
                           QStringLiteral("BON_PENS"), QStringLiteral("SEC_CERT"), QStringLiteral("NUM_SECU"),
                           QStringLiteral("OPC_CERT")});
        for (int c = 1; c <= companies; ++c) {
            // The statement is used again for each company, so the previous read is reset before
            // the next value is bound.
            exists->Reset();
            exists->Bind(QStringLiteral("c"), c);
            // A company that is already there is left as it is, and its types are not added again.
            if (exists->Next())
                continue;
            company.Insert({c, QStringLiteral("EMP%1").arg(c), QStringLiteral("Empresa de prueba %1").arg(c), 800000000.0 + c, 169});
            for (const auto& t : kTypes)
                tipce.Insert({c, t.Code, U(t.Description), U(t.BonPens), U(t.SecCert), t.NumSecu ? QVariant(t.NumSecu) : QVariant(), U(t.Option)});
        }
    }
    TableWriter emp(db, QStringLiteral("BI_EMPLE"),
                    {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NOM_EMPL"),
                     QStringLiteral("APE_EMPL"), QStringLiteral("COD_INTE")});
    TableWriter con(db, QStringLiteral("NM_CONTR"),
                    {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT")});
    TableWriter reg(db, QStringLiteral("NM_CONBP"),
                    {QStringLiteral("ACT_USUA"), QStringLiteral("ACT_HORA"), QStringLiteral("ACT_ESTA"),
                     QStringLiteral("COD_EMPR"), QStringLiteral("RMT_BOPE"), QStringLiteral("COD_EMPL"),
                     QStringLiteral("NRO_CONT"), QStringLiteral("FEC_EXPE"), QStringLiteral("OPC_CERT")});
    const QDateTime kFirstChange(QDate(2015, 1, 5), QTime(8, 0));
    const QDate kFirstIssue(1994, 1, 3);
    // Row i: company i mod C; each employee carries the three options under one contract.
    // Identifications start far above the demo ones so both sets can live in one file.
    for (int i = 0; i < settings.RegisterRows; ++i) {
        // With three companies, row 7 gives company 2, j = 2, option 2 and n = 0. Rows 1, 4 and 7
        // are thus the three certificates of the first employee of company 2, and row 10 begins
        // the next one.
        const int company = 1 + i % companies;
        const int j = i / companies;
        const int option = j % 3;
        const int n = j / 3;
        // The same identification and contract number occur in each company; it takes the company
        // code to tell the employees apart.
        const double id = 5000000000.0 + n;
        const QString contract = QStringLiteral("B-%1").arg(n, 8, 10, QLatin1Char('0'));
        // Option 0 is the first of an employee's three rows, so the employee and contract are
        // written once and ahead of the register rows that name them. When the row count ends
        // inside a group, the last employees simply have fewer certificates.
        if (option == 0) {
            // The remainder keeps the internal code at five digits, so it repeats after 100,000
            // employees in a company.
            emp.Insert({company, id, U(kFirstNames[n % std::size(kFirstNames)]), U(kSurnames[n % std::size(kSurnames)]),
                        QStringLiteral("B%1").arg(n % 100000, 5, 10, QLatin1Char('0'))});
            con.Insert({company, id, contract});
        }
        // As the module writes them: a change time to the millisecond, different on every row (about
        // 52 minutes apart, so 100 000 rows span ten years), and issue dates spread over 30 years.
        const QDateTime changed = kFirstChange.addMSecs(3'100'000LL * i + (7919LL * i) % 997);
        // 7919 shares no factor with the 10,950 days, so for one option the dates run through the
        // whole span before one repeats. For n = 2 and option 1 the offset is (15,838 + 13) %
        // 10,950 = 4,901 days. The LL suffix matters: in int the product would overflow past about
        // 271,000 employees.
        const QDateTime issued(kFirstIssue.addDays((7919LL * n + 13 * option) % (30 * 365)), QTime(0, 0));
        // j counts the rows within one company, so numbers are unique there; row 7 of the example
        // gets 1000002. They start well above the demo register's numbers.
        reg.Insert({QStringLiteral("GENDATA"), changed, QStringLiteral("A"), company, 1000000 + j, id, contract, issued,
                    U(kOptions[option])});
    }
    // Nothing is committed before this point, so a failure on the way does not reach it.
    tx.Commit();
}

} // namespace knmconbp
