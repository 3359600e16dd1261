#include "KSDBQbe.h"

#include "ClientDataSet.h"
#include "data/Field.h"
#include "data/FormatSettings.h"
#include "ui/Forms.h"
#include "ui/Icons.h"

#include <QDialog>
#include <QRegularExpression>

namespace {

bool Queryable(const TField* f) {
    return f->Visible() && !f->IsCalculated() && f->DataType() != TFieldType::ftBlob && f->FieldNo() >= 0;
}

bool IsText(const TField* f) {
    return f->DataType() == TFieldType::ftString || f->DataType() == TFieldType::ftFixedChar;
}

// Column names go into the statement, so only plain identifiers of the dataset's own fields do.
bool IsIdentifier(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

QString EscapeLike(QString text) {
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'%', QStringLiteral("\\%"));
    text.replace(u'_', QStringLiteral("\\_"));
    return text;
}

// The criteria form: one labelled edit per field, named after the field, so that a driver can
// fill it as a user does.
int AskCriteria(const TDataSet& ds, TKSDBQbe::TCriteria& criteria) {
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("KQbe"));
    dialog.setWindowTitle(QStringLiteral("Consulta por ejemplo"));
    int top = 8;
    std::vector<std::pair<QString, TEdit*>> edits;
    for (const TField* f : ds.Fields()) {
        if (!Queryable(f))
            continue;
        auto* label = new TLabel(&dialog);
        label->SetCaption(f->DisplayLabel());
        KControl::SetBounds(label, 8, top + 3, 140, 18);
        auto* edit = new TEdit(&dialog);
        edit->setObjectName(f->FieldName());
        const auto it = criteria.find(f->FieldName());
        edit->SetText(it == criteria.end() ? QString() : it->second);
        KControl::SetBounds(edit, 152, top, 200, 22);
        label->SetFocusControl(edit);
        edits.emplace_back(f->FieldName(), edit);
        top += 28;
    }
    auto* ok = new TButton(&dialog);
    ok->setObjectName(QStringLiteral("BtnAceptar"));
    ok->setText(QStringLiteral("Aceptar"));
    ok->ModalResult = mrOk;
    KControl::SetBounds(ok, 196, top + 6, 75, 25);
    auto* cancel = new TButton(&dialog);
    cancel->setObjectName(QStringLiteral("BtnCancelar"));
    cancel->setText(QStringLiteral("Cancelar"));
    cancel->ModalResult = mrCancel;
    KControl::SetBounds(cancel, 277, top + 6, 75, 25);
    dialog.setFixedSize(360, top + 39);
    const int result = Application()->ShowModal(&dialog);
    if (result == mrOk) {
        criteria.clear();
        for (const auto& [name, edit] : edits)
            if (!edit->Text().trimmed().isEmpty())
                criteria[name] = edit->Text().trimmed();
    }
    return result;
}

// For its lifetime the dataset's row handlers stay silent and its controls hear nothing.
class TQuietDataSet {
public:
    explicit TQuietDataSet(TDataSet& ds)
        : FDs(ds), FBeforeDelete(ds.BeforeDelete), FAfterDelete(ds.AfterDelete), FBeforeScroll(ds.BeforeScroll),
          FAfterScroll(ds.AfterScroll), FOnCalcFields(ds.OnCalcFields) {
        ds.BeforeDelete = ds.AfterDelete = ds.BeforeScroll = ds.AfterScroll = ds.OnCalcFields = nullptr;
        ds.DisableControls();
    }
    ~TQuietDataSet() {
        FDs.BeforeDelete = FBeforeDelete;
        FDs.AfterDelete = FAfterDelete;
        FDs.BeforeScroll = FBeforeScroll;
        FDs.AfterScroll = FAfterScroll;
        FDs.OnCalcFields = FOnCalcFields;
        FDs.EnableControls();
    }
    TQuietDataSet(const TQuietDataSet&) = delete;
    TQuietDataSet& operator=(const TQuietDataSet&) = delete;

private:
    TDataSet& FDs;
    TDataSet::TDataSetNotifyEvent FBeforeDelete, FAfterDelete, FBeforeScroll, FAfterScroll, FOnCalcFields;
};

} // namespace

TKSDBQbe::TKSDBQbe(QWidget* parent) : TSpeedButton(parent) { SetGlyph(KDrawIcon(TKIcon::Magnifier)); }

void TKSDBQbe::SetDataset(TDataSet* dataSet) {
    FDataSet = dataSet;
    FHasBase = false;
    FCriterios.clear();
}

bool TKSDBQbe::RunsOwnStatement() const {
    const auto* cds = qobject_cast<const SClientDataSet*>(FDataSet.data());
    return cds && (FHasBase ? !FBaseStatement.trimmed().isEmpty() : !cds->CommandText().trimmed().isEmpty());
}

void TKSDBQbe::Inicializar(bool abrir) {
    if (auto* cds = qobject_cast<SClientDataSet*>(FDataSet.data())) {
        FBaseStatement = cds->CommandText();
        FHasBase = true;
    }
    if (abrir && FDataSet && !FDataSet->Active())
        FDataSet->Open();
}

void TKSDBQbe::DoClick() {
    if (!FDataSet)
        return;
    if (!FDataSet->Active())
        FDataSet->Open(); // the form needs the fields
    FDataSet->CheckBrowseMode();
    TCriteria criteria = FCriterios;
    if (AskCriteria(*FDataSet, criteria) != mrOk)
        return;
    Consultar(criteria);
}

void TKSDBQbe::Consultar(const TCriteria& criteria) {
    if (!FDataSet)
        return;
    if (!FHasBase)
        Inicializar(false);
    if (FDataSet->Active())
        FDataSet->CheckBrowseMode();
    if (FDataSet->ChangeCount() > 0)
        throw EDatabaseError(QStringLiteral("Hay cambios sin aplicar: grábelos o cancélelos antes de consultar"));
    if (RunsOwnStatement())
        ConsultarServidor(criteria);
    else
        ConsultarLocal(criteria);
    FCriterios = criteria;
}

QVariant TKSDBQbe::CriterionValue(const TField* field, const QString& text) const {
    switch (field->DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger: {
        bool ok = false;
        const int v = text.toInt(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' no es un número válido para %2").arg(text, field->DisplayLabel()));
        return v;
    }
    case TFieldType::ftFloat: {
        bool ok = false;
        const double v = QString(text).replace(FormatSettings().DecimalSeparator, u'.').toDouble(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' no es un número válido para %2").arg(text, field->DisplayLabel()));
        return v;
    }
    case TFieldType::ftDateTime: {
        const QString format = FormatoFecha.isEmpty() ? FormatSettings().ShortDateFormat : FormatoFecha;
        const QDate d = QDate::fromString(text, format);
        if (!d.isValid())
            throw EConvertError(QStringLiteral("'%1' no es una fecha válida para %2").arg(text, field->DisplayLabel()));
        return QDateTime(d, QTime(0, 0));
    }
    default: return SQLUpperCase ? text.toUpper() : text;
    }
}

void TKSDBQbe::ConsultarServidor(const TCriteria& criteria) {
    auto* cds = qobject_cast<SClientDataSet*>(FDataSet.data());
    QStringList conditions;
    std::vector<std::pair<QString, QVariant>> values;
    for (const auto& [name, text] : criteria) {
        const TField* f = FDataSet->FindField(name);
        if (!f || !Queryable(f) || !IsIdentifier(f->FieldName()))
            continue;
        const QString param = QStringLiteral("KQBE%1").arg(values.size() + 1);
        const QString column = QStringLiteral("KQBE.") + f->FieldName();
        if (IsText(f)) {
            const QString value = EscapeLike(SQLUpperCase ? text.toUpper() : text) + u'%';
            conditions << (SQLUpperCase ? QStringLiteral("UPPER(%1) LIKE :%2 ESCAPE '\\'")
                                        : QStringLiteral("%1 LIKE :%2 ESCAPE '\\'"))
                              .arg(column, param);
            values.emplace_back(param, value);
        } else {
            conditions << QStringLiteral("%1 = :%2").arg(column, param);
            values.emplace_back(param, CriterionValue(f, text));
        }
    }
    FDataSet->Close();
    if (conditions.isEmpty())
        cds->SetCommandText(FBaseStatement);
    else
        cds->SetCommandText(QStringLiteral("SELECT * FROM (\r\n%1\r\n) KQBE\r\nWHERE %2")
                                .arg(FBaseStatement, conditions.join(QStringLiteral(" AND "))));
    for (const auto& [param, value] : values)
        cds->Params().ParamByName(param)->SetValue(value);
    FLastLocal = false;
    FDataSet->Open();
}

bool TKSDBQbe::Matches(const TField* field, const QVariant& wanted, const QString& text) const {
    if (field->IsNull())
        return false;
    if (IsText(field)) {
        const Qt::CaseSensitivity cs = SQLUpperCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return field->AsString().startsWith(text, cs);
    }
    if (field->DataType() == TFieldType::ftDateTime)
        return field->AsDateTime().date() == wanted.toDateTime().date();
    return field->AsFloat() == wanted.toDouble();
}

void TKSDBQbe::ConsultarLocal(const TCriteria& criteria) {
    std::vector<std::tuple<const TField*, QVariant, QString>> tests;
    // Fetch every row of the base statement again (a dataset without a source keeps its rows), then
    // drop the rows that do not match.
    if (FDataSet->Active())
        FDataSet->Refresh();
    else
        FDataSet->Open();
    for (const auto& [name, text] : criteria)
        if (const TField* f = FDataSet->FindField(name); f && Queryable(f))
            tests.emplace_back(f, CriterionValue(f, text), text);
    FLastLocal = true;
    if (tests.empty())
        return;
    // Dropping rows is bookkeeping, not the user's deletes: the dataset's handlers must not run
    // and the dropped rows must never reach the server.
    TDataSet& ds = *FDataSet;
    {
        TQuietDataSet quiet(ds);
        for (int recNo = ds.RecordCount(); recNo >= 1; --recNo) {
            ds.SetRecNo(recNo);
            const bool keep = std::all_of(tests.begin(), tests.end(), [this](const auto& t) {
                return Matches(std::get<0>(t), std::get<1>(t), std::get<2>(t));
            });
            if (!keep)
                ds.Delete();
        }
        ds.MergeChangeLog();
    }
    ds.First(); // the first matching row, with the dataset's own after-scroll
}
