#pragma once
// An application server that passes every call on and counts the requests (the login excluded):
// how tests and benchmarks see what a window asks of its server.
#include "remote/RemoteProtocol.h"

#include <memory>

template <class Counter> class TCountingServer : public IAppServer {
public:
    TCountingServer(std::unique_ptr<IAppServer> inner, Counter& count) : FInner(std::move(inner)), FCount(count) {}
    TLoginResult Login(const QString& user, const QString& password) override { return FInner->Login(user, password); }
    std::vector<TCompanyItem> UserCompanies() override { return ++FCount, FInner->UserCompanies(); }
    TDataPacket GetRecords(const TRecordsRequest& r) override { return ++FCount, FInner->GetRecords(r); }
    TApplyResult ApplyUpdates(const TApplyRequest& r) override { return ++FCount, FInner->ApplyUpdates(r); }
    void Call(const QString& method, QVariantList& args) override { ++FCount, FInner->Call(method, args); }

private:
    std::unique_ptr<IAppServer> FInner;
    Counter& FCount;
};
