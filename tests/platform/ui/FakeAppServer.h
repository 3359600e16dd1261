#pragma once
// An application server held in memory: it answers logins, the user's companies and one provider
// whose rows carry the company in their first column, records every request, and refuses applies
// when told to.
#include "remote/RemoteProtocol.h"
#include "rtl/SysUtils.h"

#include <memory>

struct TFakeServerState {
    QString Password = "clave";
    TLoginResult LoginAnswer{"JPEREZ", "ADMIN", "2"};
    std::vector<TCompanyItem> Companies{{1, "Uno S.A."}, {2, "Dos Ltda."}, {3, "Tres"}};
    std::vector<TFieldDefData> Columns;
    std::vector<TRowData> Rows;
    QString RefuseApply; // non-empty: applies fail with this message
    std::vector<TRecordsRequest> Requests;
    std::vector<TApplyRequest> Applies;
    QStringList LoggedIn;
};

class TFakeAppServer : public IAppServer {
public:
    explicit TFakeAppServer(std::shared_ptr<TFakeServerState> state) : S(std::move(state)) {}
    TLoginResult Login(const QString& user, const QString& password) override {
        if (password != S->Password)
            throw EServerError("Usuario o contraseña no válidos");
        S->LoggedIn << user;
        return S->LoginAnswer;
    }
    std::vector<TCompanyItem> UserCompanies() override { return S->Companies; }
    TDataPacket GetRecords(const TRecordsRequest& request) override {
        S->Requests.push_back(request);
        TDataPacket packet;
        packet.Fields = S->Columns;
        for (const TRowData& r : S->Rows)
            if (request.Company == 0 || r.at(0).toInt() == request.Company)
                packet.Rows.push_back(r);
        return packet;
    }
    TApplyResult ApplyUpdates(const TApplyRequest& request) override {
        S->Applies.push_back(request);
        TApplyResult result;
        if (!S->RefuseApply.isEmpty()) {
            result.ErrorCount = 1;
            result.Errors.push_back({0, S->RefuseApply, TUpdateErrorKind::Other, QString()});
        }
        return result;
    }
    void Call(const QString&, QVariantList&) override {}

private:
    std::shared_ptr<TFakeServerState> S;
};
