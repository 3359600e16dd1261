#pragma once
// An application server in memory for the client dataset's tests: one packet per provider, the
// requests it received, and the apply results it is told to give.
#include "remote/RemoteProtocol.h"
#include "rtl/SysUtils.h"

#include <QHash>
#include <memory>

struct TFakeServerState {
    QHash<QString, TDataPacket> Packets; // by provider name
    std::vector<TRecordsRequest> RecordsRequests;
    std::vector<TApplyRequest> ApplyRequests;
    std::vector<TUpdateError> ApplyErrors; // what the next apply refuses
    std::vector<QString> Logins;
    int Connections = 0;
};

class TFakeAppServer : public IAppServer {
public:
    explicit TFakeAppServer(std::shared_ptr<TFakeServerState> state) : FState(std::move(state)) {}

    TLoginResult Login(const QString& user, const QString&) override {
        FState->Logins.push_back(user);
        return TLoginResult{user, "U", "1"};
    }
    std::vector<TCompanyItem> UserCompanies() override { return {{1, "Uno"}}; }
    TDataPacket GetRecords(const TRecordsRequest& request) override {
        FState->RecordsRequests.push_back(request);
        if (!FState->Packets.contains(request.ProviderName))
            throw EServerError("Provider '" + request.ProviderName + "' not found");
        return FState->Packets.value(request.ProviderName);
    }
    TApplyResult ApplyUpdates(const TApplyRequest& request) override {
        FState->ApplyRequests.push_back(request);
        TApplyResult result;
        result.Errors = std::move(FState->ApplyErrors);
        FState->ApplyErrors.clear();
        result.ErrorCount = static_cast<int>(result.Errors.size());
        return result;
    }
    void Call(const QString& method, QVariantList& args) override {
        if (method == "Twice" && !args.isEmpty())
            args[0] = args[0].toInt() * 2;
    }

private:
    std::shared_ptr<TFakeServerState> FState;
};
