#pragma once
// SClientDataSet: a dataset whose rows come from a named provider of the application server and
// whose posted changes go back to it as a delta.
//
// The statement is CommandText, or the lines of SQL joined with CR LF after every line (writing
// one rewrites the other). Params follows the statement: after the text changes, Params holds one
// parameter per colon-name of the new text, and parameters whose names remain keep their type and
// value. Datasets whose provider holds the statement keep the parameters they declare.
//
// Open sends ProviderName, CommandText, Params and the company (RequestCompany) and loads the data
// packet: its columns become FieldDefs, its rows are moved in. Refresh asks again with the same
// parameters.
//
// ApplyUpdates(maxErrors) posts pending edits, sends the change log (the columns with the provider
// flags of the packet and of the field objects together) and returns the number of rows the server
// refused:
//   - no error: the log is merged;
//   - more errors than maxErrors allows (maxErrors 0: any; -1: never): the server wrote nothing and
//     the whole log is kept; with maxErrors 0 EServerError is raised with the server's first message;
//   - otherwise the rows that were written are merged and the refused ones stay in the log.
// LastApplyErrors() gives the refused rows, each Message in the user's words: a repeated key, a row
// another user changed, a missing value, named by the fields' display labels (OnReconcileError
// may say it better for its table).
#include "data/DataSet.h"
#include "data/Params.h"
#include "remote/RemoteProtocol.h"
#include "rtl/StringList.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class SDCOMConnection;

class SClientDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit SClientDataSet(QObject* owner = nullptr);
    ~SClientDataSet() override;

    // The connection, given directly or by its component path ("FrmNmConbp.DCOMCnction"); a path
    // is resolved at first use (ResolveComponent), so the dataset may exist before the window that
    // owns the connection. RemoteServer() resolves; nullptr when none is set or found.
    SDCOMConnection* RemoteServer();
    void SetRemoteServer(SDCOMConnection* connection);
    const QString& RemoteServerPath() const { return FRemoteServerPath; }
    void SetRemoteServerPath(const QString& path);

    const QString& ProviderName() const { return FProviderName; }
    void SetProviderName(const QString& name) { FProviderName = name; }
    QString CommandText() const;
    void SetCommandText(const QString& text);
    TStringList& SQL() { return FSQL; }
    const TStringList& SQL() const { return FSQL; }
    void SetSQL(const TStringList& lines);
    TParams& Params();
    // Query-by-example criteria sent with every request until changed; the provider narrows its
    // own rows by them (see TCriterion).
    const std::vector<TCriterion>& Criteria() const { return FCriteria; }
    void SetCriteria(std::vector<TCriterion> criteria) { FCriteria = std::move(criteria); }

    // The company the requests name; 0: the current company (CurrentCompany()).
    int Company() const { return FCompany; }
    void SetCompany(int company) { FCompany = company; }
    int RequestCompany() const;
    // Kept for the forms that set them: the table the dataset edits and whether the component
    // stamps audit columns (it does not; modules stamp their own).
    const QString& SMainTable() const { return FSMainTable; }
    void SetSMainTable(const QString& table) { FSMainTable = table; }
    bool SAuditFields() const { return FSAuditFields; }
    void SetSAuditFields(bool audit) { FSAuditFields = audit; }

    int ApplyUpdates(int maxErrors);
    const std::vector<TUpdateError>& LastApplyErrors() const { return FLastErrors; }
    // Reads a column of the refused row as it was sent (null when the delta has no such column).
    using TRowValue = std::function<QVariant(const QString& column)>;
    // Called for each refused row with the platform's wording in message, which it may replace.
    std::function<void(SClientDataSet* dataSet, const TUpdateError& error, const TRowValue& value,
                       QString& message)>
        OnReconcileError;

protected:
    void InternalOpen(std::vector<TFieldDefData>& columns, std::vector<TRowData>& rows) override;
    bool InternalRefresh(std::vector<TFieldDefData>& columns, std::vector<TRowData>& rows) override;

private:
    IAppServer& Server();
    TDataPacket Fetch();
    TDelta BuildDelta() const;
    QString ReconcileMessage(const TUpdateError& error, const TDelta& delta);
    void SyncParams();

    QPointer<SDCOMConnection> FRemoteServer;
    QString FRemoteServerPath;
    QString FProviderName;
    TStringList FSQL;
    QString FCommandText; // exactly as written, while FSQL still holds its lines
    TStringList FSQLOfCommandText;
    TStringList FSQLOfParams; // the statement Params was last built from
    TParams FParams;
    std::vector<TCriterion> FCriteria;
    int FCompany = 0;
    QString FSMainTable;
    bool FSAuditFields = false;
    std::vector<TUpdateError> FLastErrors;
};

// The current company: what the base package sets (by default the application object's Tag).
void SetCurrentCompanyFunction(std::function<int()> currentCompany);
int CurrentCompany();

// How component paths ("Form.Component" or "Component") are resolved; by default through the
// application object's FindGlobalComponent.
void SetComponentResolver(std::function<QObject*(const QString& path)> resolver);
QObject* ResolveComponent(const QString& path);
