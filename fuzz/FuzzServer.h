#pragma once
// One application server for a whole fuzzing run: a fresh demo database in a temporary folder,
// logged in as AUXILIAR, a user of company 2 only. Digest() reads, through a connection of its
// own, everything such a user must never change: the rows of the other companies, the other
// users' notes, the users and their rights. A target compares it before and after each input.
#include "AppServer.h"
#include "SqliteStorage.h"

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace knmconbp::fuzz {

inline const QString kUser = QStringLiteral("AUXILIAR");
inline const QString kPassword = QStringLiteral("fuzz");

class TFuzzServer {
public:
    TFuzzServer() {
        if (!FDir.isValid())
            Die("cannot create a temporary folder");
        TServerSettings s;
        s.DatabasePath = FDir.filePath(QStringLiteral("knmconbp.sqlite"));
        s.Demo.Password = kPassword;
        s.Demo.PasswordCost = {1, 8192}; // libsodium's smallest Argon2id limits
        s.PasswordCost = s.Demo.PasswordCost;
        FServer = std::make_unique<KNmConbpServer>(s);
        FServer->Login(kUser, kPassword);
        FPeek = std::make_unique<SqliteDatabase>(s.DatabasePath, TOpenMode::ReadWrite);
    }

    KNmConbpServer& Server() { return *FServer; }

    QString Digest() {
        static const char* const queries[] = {
            "SELECT COUNT(*) || ':' || "
            "COALESCE(SUM(LENGTH(QUOTE(ACT_USUA)||QUOTE(ACT_HORA)||QUOTE(ACT_ESTA)||"
            "QUOTE(RMT_BOPE)||QUOTE(COD_EMPL)||QUOTE(NRO_CONT)||QUOTE(FEC_EXPE)||QUOTE(OPC_CERT)) * "
            "RMT_BOPE), 0) "
            "FROM NM_CONBP WHERE COD_EMPR <> 2",
            "SELECT COUNT(*) || ':' || "
            "COALESCE(SUM(LENGTH(QUOTE(DES_TICE)||QUOTE(SEC_CERT)||QUOTE(NUM_SECU)||"
            "QUOTE(OPC_CERT)) * COD_TICE), 0) FROM NM_TIPCE WHERE COD_EMPR <> 2",
            "SELECT COUNT(*) || ':' || COALESCE(SUM(LENGTH(QUOTE(TXT_NOTA)||QUOTE(VAL_LLAV))), 0) "
            "FROM GN_NOTAS WHERE COD_USUA <> 'AUXILIAR'",
            "SELECT COUNT(*) || ':' || COALESCE(SUM(LENGTH(QUOTE(PWD_HASH)||QUOTE(TIP_USUA))), 0) FROM "
            "GN_USUAR",
            "SELECT COUNT(*) || ':' || COALESCE(SUM(COD_EMPR * LENGTH(COD_USUA)), 0) FROM GN_USUEM",
            "SELECT COUNT(*) FROM GN_EMPRE"};
        QString digest;
        for (const char* q : queries) {
            auto stmt = FPeek->Prepare(QString::fromLatin1(q));
            digest +=
                (stmt->Next() ? stmt->Value(0, TFieldType::ftString).toString() : QStringLiteral("?")) + u'|';
        }
        return digest;
    }

    [[noreturn]] static void Die(const char* why) {
        std::fprintf(stderr, "fuzz server: %s\n", why);
        std::abort();
    }

private:
    QTemporaryDir FDir;
    std::unique_ptr<KNmConbpServer> FServer;
    std::unique_ptr<SqliteDatabase> FPeek;
};

} // namespace knmconbp::fuzz
