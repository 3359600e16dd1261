#pragma once
// What a clerk's window does to number a certificate, as requests: the numbering's maximum through
// the scratch provider, then the insert of the new row with the number it proposes.
#include "AppServer.h"

#include <QDateTime>

namespace knmconbp::test {

// The module's own statement for the maximum of a company and option.
inline const QString kMaximum = QStringLiteral("SELECT MAX(RMT_BOPE) AS RMT_BOPE FROM NM_CONBP \r\n"
                                               " WHERE COD_EMPR = :P_COD_EMPR \r\n"
                                               "   AND OPC_CERT = :P_OPC_CERT \r\n");

inline int StoredMaximum(IAppServer& server, int company, const QString& option) {
    TRecordsRequest r;
    r.ProviderName = QStringLiteral("DtsPTemporal");
    r.CommandText = kMaximum;
    r.Params = {{QStringLiteral("P_COD_EMPR"), TFieldType::ftSmallint, company},
                {QStringLiteral("P_OPC_CERT"), TFieldType::ftString, option}};
    const TDataPacket p = server.GetRecords(r);
    return p.Rows.empty() || p.Rows[0].empty() ? 0 : p.Rows[0][0].toInt();
}

// Inserts one register row as the window posts it; returns the server's refusal, empty when stored.
inline QString InsertCertificate(IAppServer& server, int company, double employee, const QString& contract,
                                 const QString& option, int number) {
    TRecordsRequest layout;
    layout.ProviderName = QStringLiteral("DtsPNmConbp");
    layout.Company = company;
    static std::vector<TFieldDefData> fields;
    if (fields.empty())
        fields = server.GetRecords(layout).Fields;
    const QDateTime now = QDateTime::currentDateTime();
    TRowData row;
    for (const TFieldDefData& f : fields) {
        const QString n = f.Name.toUpper();
        row.push_back(n == "ACT_USUA"   ? QVariant(QStringLiteral("DEMO"))
                      : n == "ACT_HORA" ? QVariant(now)
                      : n == "ACT_ESTA" ? QVariant(QStringLiteral("A"))
                      : n == "COD_EMPR" ? QVariant(company)
                      : n == "RMT_BOPE" ? QVariant(number)
                      : n == "COD_EMPL" ? QVariant(employee)
                      : n == "NRO_CONT" ? QVariant(contract)
                      : n == "FEC_EXPE" ? QVariant(now)
                      : n == "OPC_CERT" ? QVariant(option)
                                        : QVariant());
    }
    TApplyRequest r;
    r.ProviderName = QStringLiteral("DtsPNmConbp");
    r.Company = company;
    r.MaxErrors = -1;
    r.Delta.Fields = fields;
    r.Delta.Rows = {{TUpdateKind::ukInsert, {}, row}};
    const TApplyResult result = server.ApplyUpdates(r);
    return result.Errors.empty() ? QString() : result.Errors.front().Message;
}

} // namespace knmconbp::test
