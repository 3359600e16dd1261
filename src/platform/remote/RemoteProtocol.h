#pragma once
// What crosses between a client dataset and an application server: data packets (field
// definitions and rows), parameters, deltas (the change log) and their results, and the
// application-server interface that every transport ("local" in-process, "http" later) provides.
//
// Cell values are QVariant, null for a null cell:
//   ftString, ftFixedChar -> QString (fixed-text values at full width, padded with blanks)
//   ftSmallint, ftInteger -> int
//   ftFloat               -> double
//   ftDateTime            -> QDateTime (local time, millisecond precision)
//   ftBlob                -> QByteArray
#include "data/DataTypes.h" // column types, provider flags, rows and change-log rows
#include "rtl/SysUtils.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

struct TDataPacket {
    std::vector<TFieldDefData> Fields;
    std::vector<TRowData> Rows;
};

struct TParamData {
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    QVariant Value; // null when unassigned
};

struct TDelta {
    std::vector<TFieldDefData> Fields;
    std::vector<TDeltaRow> Rows;
};

// Why the server refused a row, so that a client can say it in the user's words.
enum class TUpdateErrorKind {
    Other,        // Message says why
    KeyViolation, // another row already has the row's key
    Changed,      // the row is no longer as it was fetched: another user changed or deleted it
    Required,     // Column has no value and must have one
};

struct TUpdateError {
    int RowIndex = -1; // index into TDelta::Rows
    QString Message;   // the server's own words, for the log of an administrator
    TUpdateErrorKind Kind = TUpdateErrorKind::Other;
    QString Column; // Required: the column without a value
};

struct TApplyResult {
    int ErrorCount = 0;
    std::vector<TUpdateError> Errors;
};

struct TLoginResult {
    QString CodiUsua;    // the user's code
    QString TipoUsuario; // the user's type
    QString CodiEmpr;    // the user's default company, as text
};

struct TCompanyItem {
    int Code = 0;
    QString Name;
};

// A query-by-example criterion: a column of the provider's result (or one the provider relates to
// its rows) and the value the user typed, converted to that column's type. Criteria are data: the
// server builds the condition and binds the value. Text matches the values that begin with it,
// letter case and accents ignored; a date matches its day; numbers match by value.
struct TCriterion {
    QString Column;
    QVariant Value;
};

struct TRecordsRequest {
    QString ProviderName;
    QString CommandText; // empty: the provider's own statement
    std::vector<TParamData> Params;
    int Company = 0; // the company the request is made for; 0 when it names none
    std::vector<TCriterion> Criteria; // every one must hold; empty: every row
};

struct TApplyRequest {
    QString ProviderName;
    TDelta Delta;
    int MaxErrors = 0; // 0: the first error rolls back everything; -1: any number
    int Company = 0;
};

// Raised by a transport when the server cannot be reached or the connection broke during a
// request; the request may or may not have been carried out.
class EConnectionLost : public EServerError {
public:
    using EServerError::EServerError;
};

// One connection to an application server. Every call but Login needs a logged-in session;
// a failure raises EServerError (or EDatabaseError) with a message a user can read.
class IAppServer {
public:
    virtual ~IAppServer() = default;
    virtual TLoginResult Login(const QString& user, const QString& password) = 0;
    // The companies the logged-in user may use, in code order.
    virtual std::vector<TCompanyItem> UserCompanies() = 0;
    virtual TDataPacket GetRecords(const TRecordsRequest& request) = 0;
    virtual TApplyResult ApplyUpdates(const TApplyRequest& request) = 0;
    // A late-bound method call by name; arguments passed by reference may be changed.
    virtual void Call(const QString& method, QVariantList& args) = 0;
};

// Where a connection goes: the values the host handed over at load.
struct TConnectionTarget {
    QString Protocol;   // "" or "local": in-process; "http", "https": a server process
    QString ServerName; // programmatic name of the server, e.g. "Module.ModuleDmr"
    QString ServerGUID;
    QString Address;    // host[:port] for remote protocols
    QString Alias;      // database alias on the server
};

using TTransportFactory = std::function<std::unique_ptr<IAppServer>(const TConnectionTarget&)>;

// Transports by protocol name ("local" is always there).
void RegisterTransport(const QString& protocol, TTransportFactory factory);
std::unique_ptr<IAppServer> ConnectToServer(const TConnectionTarget& target);

// In-process servers by programmatic name. A server library registers itself here when it is
// linked into a process (tests, the server process); otherwise the local transport loads
// lib<ServerName>.so from the platform's own folder and calls its KCreateLocalServer export.
using TLocalServerFactory = std::function<std::unique_ptr<IAppServer>(const TConnectionTarget&)>;
void RegisterLocalServer(const QString& serverName, TLocalServerFactory factory);

// The export an in-process server library provides. Ownership of the result passes to the caller.
extern "C" {
typedef IAppServer* (*TKCreateLocalServer)(const char* serverNameUtf8, const char* aliasUtf8);
}
#define K_LOCAL_SERVER_EXPORT "KCreateLocalServer"
