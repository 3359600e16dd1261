/*
 * Turns a statement, parameters and criteria into a provider request, loads the packet that
 * returns, and later sends the posted changes back as a delta. Fetch and ApplyUpdates both resolve
 * the connection through Server and the company through RequestCompany, so either can be changed
 * between calls. The parameters are brought in line with the statement before they are handed out
 * or sent. After an apply, refused rows get readable messages first, and then the change log is
 * merged wholly, partly or not at all.
 */
#include "components/ClientDataSet.h"
#include "rtl/PlatformTexts.h"

#include "components/DCOMConnection.h"
#include "data/Field.h"
#include "data/FormatSettings.h"
#include "rtl/SysUtils.h"
#include "ui/Forms.h"

namespace {

std::function<int()>& CurrentCompanyFunction() {
    // A static inside the function is built at its first use, so the setter works even when called
    // during another unit's static initialization.
    static std::function<int()> function = [] { return Application()->Tag; };
    return function;
}

std::function<QObject*(const QString&)>& ComponentResolver() {
    static std::function<QObject*(const QString&)> resolver = [](const QString& path) {
        return Application()->FindGlobalComponent(path);
    };
    return resolver;
}

} // namespace

void SetCurrentCompanyFunction(std::function<int()> currentCompany) {
    CurrentCompanyFunction() = std::move(currentCompany);
}

int CurrentCompany() {
    const auto& function = CurrentCompanyFunction();
    // An empty function may be installed; the company is then 0 instead of a call that throws.
    return function ? function() : 0;
}

void SetComponentResolver(std::function<QObject*(const QString& path)> resolver) {
    ComponentResolver() = std::move(resolver);
}

QObject* ResolveComponent(const QString& path) {
    const auto& resolver = ComponentResolver();
    return resolver ? resolver(path) : nullptr;
}

SClientDataSet::SClientDataSet(QObject* owner) : TDataSet(owner) {}

SClientDataSet::~SClientDataSet() = default;

// ---- connection

SDCOMConnection* SClientDataSet::RemoteServer() {
    // A failed lookup is not remembered, so each call tries the path again until the component
    // exists. The QPointer also goes null when the connection is destroyed, which makes the next
    // call resolve the path afresh.
    if (!FRemoteServer && !FRemoteServerPath.isEmpty())
        FRemoteServer = qobject_cast<SDCOMConnection*>(ResolveComponent(FRemoteServerPath));
    return FRemoteServer;
}

void SClientDataSet::SetRemoteServer(SDCOMConnection* connection) {
    FRemoteServer = connection;
    // Dropping the path keeps a directly given connection from being replaced by a lookup once it
    // is destroyed.
    FRemoteServerPath.clear();
}

void SClientDataSet::SetRemoteServerPath(const QString& path) {
    FRemoteServerPath = path;
    FRemoteServer = nullptr;
}

IAppServer& SClientDataSet::Server() {
    SDCOMConnection* connection = RemoteServer();
    if (!connection) {
        const QString name = objectName().isEmpty() ? QStringLiteral("A client dataset") : objectName();
        throw EDatabaseError(
            FRemoteServerPath.isEmpty()
                ? QStringLiteral("%1: missing remote server").arg(name)
                : QStringLiteral("%1: remote server '%2' not found").arg(name, FRemoteServerPath));
    }
    return connection->AppServer();
}

int SClientDataSet::RequestCompany() const {
    return FCompany != 0 ? FCompany : CurrentCompany();
}

// ---- statement and parameters

QString SClientDataSet::CommandText() const {
    // Text written as command text comes back exactly as written while the lines stay as it left them.
    return FSQL == FSQLOfCommandText ? FCommandText : FSQL.Text();
}

void SClientDataSet::SetCommandText(const QString& text) {
    FSQL.SetText(text);
    // The snapshot must follow SetText: CommandText compares it with the lines, and the first edit
    // through SQL() makes them differ and retires FCommandText.
    FSQLOfCommandText = FSQL;
    FCommandText = text;
    SyncParams();
}

void SClientDataSet::SetSQL(const TStringList& lines) {
    FSQL = lines;
    SyncParams();
}

TParams& SClientDataSet::Params() {
    SyncParams();
    return FParams;
}

// Parameters follow the statement: at once when the text is set as a whole, and for lines edited
// in place through SQL() when the parameters are next looked at. Until the text changes, the
// declared parameters stay as they are (a provider's own statement).
void SClientDataSet::SyncParams() {
    if (FSQL == FSQLOfParams)
        return;
    FSQLOfParams = FSQL;
    FParams.ParseSQL(CommandText());
}

// ---- opening

TDataPacket SClientDataSet::Fetch() {
    TRecordsRequest request;
    request.ProviderName = FProviderName;
    request.CommandText = CommandText();
    request.Company = RequestCompany();
    request.Criteria = FCriteria;
    // Params() rather than FParams, so that lines edited in place are parsed before the request
    // leaves.
    for (const auto& param : Params())
        request.Params.push_back(TParamData{param->Name(), param->DataType(), param->Value()});
    return Server().GetRecords(request);
}

void SClientDataSet::InternalOpen(std::vector<TFieldDefData>& columns, std::vector<TRowData>& rows) {
    TDataPacket packet = Fetch();
    columns = std::move(packet.Fields);
    rows = std::move(packet.Rows);
}

bool SClientDataSet::InternalRefresh(std::vector<TFieldDefData>& columns, std::vector<TRowData>& rows) {
    InternalOpen(columns, rows);
    return true;
}

// ---- applying

TDelta SClientDataSet::BuildDelta() const {
    TDelta delta;
    delta.Fields = FieldDefs().Items();
    // FieldNo is the field's position in the packet's columns, and a negative one has no column to
    // mark. Flags are combined with OR, so a field object can add a flag but not remove one:
    // packet flags 1 and field flags 4 are sent as 5.
    for (const TField* field : Fields())
        if (field->FieldNo() >= 0)
            delta.Fields[static_cast<size_t>(field->FieldNo())].ProviderFlags |= field->ProviderFlags();
    delta.Rows = ChangeRows();
    return delta;
}

namespace {

// A value as a user reads it in the window.
QString ValueText(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
        return FormatFloatGeneral(value.toDouble());
    case QMetaType::QDateTime:
        return FormatDateTimeShort(value.toDateTime());
    default:
        return value.toString().trimmed();
    }
}

} // namespace

QString SClientDataSet::ReconcileMessage(const TUpdateError& error, const TDelta& delta) {
    // An index outside the delta leaves row null; the message is still built, with every value
    // read as null.
    const TDeltaRow* row = error.RowIndex >= 0 && size_t(error.RowIndex) < delta.Rows.size()
                               ? &delta.Rows[size_t(error.RowIndex)]
                               : nullptr;
    const TRowValue value = [row, &delta](const QString& column) {
        if (!row)
            return QVariant();
        // A deleted row is described by its old values, other rows by the values that were sent.
        const TRowData& values = row->UpdateKind == TUpdateKind::ukDelete ? row->OldValues : row->NewValues;
        for (size_t i = 0; i < delta.Fields.size() && i < values.size(); ++i)
            if (delta.Fields[i].Name.compare(column, Qt::CaseInsensitive) == 0)
                return values[i];
        return QVariant();
    };
    const auto label = [this](const QString& column) {
        const TField* f = FindField(column);
        return f ? f->DisplayLabel() : column;
    };
    // The row named by its key fields, as the window labels them.
    QStringList key;
    for (const TFieldDefData& def : delta.Fields) {
        const TField* f = FindField(def.Name);
        // The key flag is taken from the delta, where packet and field flags are already combined.
        // Hidden keys are left out because the user has no label on screen to match them with.
        if ((def.ProviderFlags & pfInKey) && f && f->Visible())
            key << QStringLiteral("%1 %2").arg(f->DisplayLabel(), ValueText(value(def.Name)));
    }
    const QString row_ = key.join(QStringLiteral(", "));
    QString message;
    switch (error.Kind) {
    case TUpdateErrorKind::KeyViolation:
        message = KTr("A row with %1 already exists").arg(row_);
        break;
    case TUpdateErrorKind::Changed:
        message = KTr("Another user changed or deleted the row %1 after it was read; Cancel shows what is "
                      "stored now")
                      .arg(row_);
        break;
    case TUpdateErrorKind::Required:
        message = KTr("Field '%1' must have a value").arg(label(error.Column));
        break;
    case TUpdateErrorKind::Other:
        message = KTr("The server refused the row %1: %2").arg(row_, error.Message);
        break;
    }
    // The handler runs last, so it receives the finished wording and whatever it leaves in message
    // is what the user gets.
    if (OnReconcileError)
        OnReconcileError(this, error, value, message);
    return message;
}

int SClientDataSet::ApplyUpdates(int maxErrors) {
    CheckActive();
    CheckBrowseMode();
    // Cleared before the early return and the server call, so errors of an earlier apply do not
    // survive one that sends nothing or throws.
    FLastErrors.clear();
    if (ChangeCount() == 0)
        return 0;
    TApplyRequest request;
    request.ProviderName = FProviderName;
    request.Delta = BuildDelta();
    request.MaxErrors = maxErrors;
    request.Company = RequestCompany();
    TApplyResult result = Server().ApplyUpdates(request);
    FLastErrors = std::move(result.Errors);
    // RowIndex counts rows of the delta that was sent, so the messages are built from
    // request.Delta and before any merge changes the log.
    for (TUpdateError& error : FLastErrors)
        error.Message = ReconcileMessage(error, request.Delta);
    // The larger count wins: ErrorCount 0 with two listed errors gives 2, and the log is not
    // merged as if all had succeeded.
    const int errors = std::max(result.ErrorCount, static_cast<int>(FLastErrors.size()));
    if (errors == 0) {
        MergeChangeLog();
        return 0;
    }
    // With maxErrors 2, three errors exceed the limit and the whole log stays; two errors do not,
    // so the written rows are merged and the refused ones remain. A negative maxErrors always
    // takes the second path.
    const bool rolledBack = maxErrors >= 0 && errors > maxErrors;
    if (!rolledBack) {
        std::vector<int> failed;
        for (const TUpdateError& error : FLastErrors)
            failed.push_back(error.RowIndex);
        MergeChangeLogExcept(failed);
    }
    // Any error exceeds a limit of 0, so the log is still complete when this raises and the user
    // can correct the row and apply again.
    if (maxErrors == 0) {
        const QString message =
            FLastErrors.empty() ? KTr("The server refused the changes") : FLastErrors.front().Message;
        throw EServerError(message);
    }
    return errors;
}
