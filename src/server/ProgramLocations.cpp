// BuscarPathProgramaArreglo: where the related programs of the host are. The caller sends its
// credentials along; they are checked against the logged-in session (its password proof, so no
// second password derivation), never taken on trust, and
// the answer carries the session's own user code and type back.
#include "AppServer.h"
#include "Passwords.h"
#include "rtl/StringList.h"
#include "rtl/Variants.h"

namespace knmconbp {

namespace {

const QString kMethod = QStringLiteral("BuscarPathProgramaArreglo");

// Element 0 of a variant array (a platform array with its bounds, or a plain list).
QString FirstElement(const QVariant& value)
{
    if (VarIsArray(value)) {
        const int low = VarArrayLowBound(value);
        return VarArrayHighBound(value) >= low ? VarToStr(VarArrayGet(value, low)) : QString();
    }
    return value.toString();
}

// "<user> <password> <company><type>": the user ends at the first blank, the company and type
// start after the last one, and the password (which may itself hold blanks) lies between.
struct TCredentials {
    QString User;
    QString Password;
    QString CompanyAndType;
};

std::optional<TCredentials> SplitCredentials(const QString& text)
{
    const qsizetype first = text.indexOf(QLatin1Char(' '));
    const qsizetype last = text.lastIndexOf(QLatin1Char(' '));
    if (first < 0 || last <= first)
        return std::nullopt;
    return TCredentials{text.left(first), text.mid(first + 1, last - first - 1), text.mid(last + 1)};
}

int LeadingCompany(const QString& companyAndType, bool& present)
{
    qsizetype n = 0;
    while (n < companyAndType.size() && companyAndType[n].isDigit())
        ++n;
    present = n > 0;
    return present ? companyAndType.left(n).toInt() : 0;
}

} // namespace

void KNmConbpServer::BuscarPathProgramaArreglo(QVariantList& args)
{
    const TSession& session = RequireSession();
    if (args.size() != 5)
        throw EServerError(QStringLiteral("%1 expects 5 arguments, not %2").arg(kMethod).arg(args.size()));

    const auto credentials = SplitCredentials(args[1].toString());
    const QString refused = QStringLiteral("%1: the credentials do not match the logged-in session").arg(kMethod);
    if (!credentials || credentials->User.compare(session.User, Qt::CaseInsensitive) != 0
        || !ProofMatches(FSecret, credentials->Password, session.PasswordProof))
        throw EServerError(refused);
    bool hasCompany = false;
    const int company = LeadingCompany(credentials->CompanyAndType, hasCompany);
    if (hasCompany)
        CheckCompany(company);

    // The client's own comma-text reader and writer, so that both sides agree on every list, a
    // list of one empty location included.
    TStringList codes;
    codes.SetCommaText(FirstElement(args[0]));
    auto stmt = FReadWrite->Prepare(QStringLiteral("SELECT PAT_PROG FROM GN_PROGR WHERE COD_PROG = :code"));
    TStringList locations;
    for (const auto& code : codes) {
        stmt->Reset();
        stmt->Bind(QStringLiteral("code"), code);
        // An unknown program keeps its place with an empty location, so later ones do not shift.
        locations.Add(stmt->Next() ? stmt->Value(0, TFieldType::ftString).toString() : QString());
    }
    stmt->Reset();

    args[2] = session.Type;
    args[3] = session.User;
    args[4] = QVariantList{locations.CommaText()};
}

} // namespace knmconbp
