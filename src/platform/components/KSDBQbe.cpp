#include "KSDBQbe.h"

#include "ClientDataSet.h"
#include "data/Field.h"
#include "data/FormatSettings.h"
#include "ui/Forms.h"
#include "ui/Icons.h"

#include <QDialog>

namespace {

// A field a user may give a criterion for: a shown column of the rows, or, when the server answers
// the query, a calculated field whose origin the provider relates to its rows.
bool Queryable(const TField* f, bool onServer) {
    if (!f->Visible() || f->DataType() == TFieldType::ftBlob)
        return false;
    if (f->IsCalculated())
        return onServer && !f->Origin().isEmpty();
    return f->FieldNo() >= 0;
}

bool IsText(const TField* f) {
    return f->DataType() == TFieldType::ftString || f->DataType() == TFieldType::ftFixedChar;
}

// The criteria form: one labelled edit per field, named after the field, so that a driver can
// fill it as a user does.
int AskCriteria(const TDataSet& ds, bool onServer, TKSDBQbe::TCriteria& criteria) {
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("KQbe"));
    dialog.setWindowTitle(QStringLiteral("Consulta por ejemplo"));
    int top = 8;
    std::vector<std::pair<QString, TEdit*>> edits;
    for (const TField* f : ds.Fields()) {
        if (!Queryable(f, onServer))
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
    ok->setDefault(true); // Enter in any criterion accepts the form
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
    if (auto* cds = qobject_cast<SClientDataSet*>(dataSet))
        cds->SetCriteria({});
}

bool TKSDBQbe::OnServer() const {
    return qobject_cast<const SClientDataSet*>(FDataSet.data()) != nullptr;
}

void TKSDBQbe::Inicializar(bool abrir) {
    if (auto* cds = qobject_cast<SClientDataSet*>(FDataSet.data())) {
        FBaseStatement = cds->CommandText();
        FHasBase = true;
        cds->SetCriteria({}); // criteria of an earlier query do not belong to this statement
        FCriterios.clear();
    }
    if (abrir && FDataSet && !FDataSet->Active())
        FDataSet->Open();
}

void TKSDBQbe::CheckPending() {
    const bool editing =
        FDataSet->State() == TDataSetState::dsEdit || FDataSet->State() == TDataSetState::dsInsert;
    if ((editing && FDataSet->Modified()) || FDataSet->ChangeCount() > 0)
        if (BeforeQuery && !BeforeQuery())
            Abort();
}

void TKSDBQbe::DoClick() {
    if (!FDataSet)
        return;
    if (!FDataSet->Active())
        FDataSet->Open(); // the form needs the fields
    CheckPending();
    FDataSet->CheckBrowseMode();
    TCriteria criteria = FCriterios;
    if (AskCriteria(*FDataSet, OnServer(), criteria) != mrOk)
        return;
    Consultar(criteria);
}

void TKSDBQbe::Consultar(const TCriteria& criteria) {
    if (!FDataSet)
        return;
    if (!FHasBase)
        Inicializar(false);
    CheckPending();
    if (FDataSet->Active())
        FDataSet->CheckBrowseMode();
    if (FDataSet->ChangeCount() > 0)
        throw EDatabaseError(QStringLiteral("Hay cambios sin aplicar: grábelos o cancélelos antes de consultar"));
    if (OnServer())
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
    // Every criterion is converted before the dataset is touched: one the user mistyped is
    // refused with the dataset as it was.
    std::vector<TCriterion> sent;
    for (const auto& [name, text] : criteria) {
        const TField* f = FDataSet->FindField(name);
        if (!f || !Queryable(f, true))
            continue;
        const QString column = f->Origin().isEmpty() ? f->FieldName() : f->Origin();
        sent.push_back({column, IsText(f) ? QVariant(text) : CriterionValue(f, text)});
    }
    std::vector<TCriterion> previous = cds->Criteria();
    cds->SetCriteria(std::move(sent));
    FLastLocal = false;
    try {
        if (cds->Active() && (!FHasBase || cds->CommandText() == FBaseStatement)) {
            // The rows are replaced only once the server has answered: a refused query leaves
            // the open rows in place.
            cds->Refresh();
            cds->First();
        } else {
            cds->Close();
            if (FHasBase)
                cds->SetCommandText(FBaseStatement);
            cds->Open();
        }
    } catch (...) {
        cds->SetCriteria(std::move(previous));
        throw;
    }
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
        if (const TField* f = FDataSet->FindField(name); f && Queryable(f, false))
            tests.emplace_back(f, CriterionValue(f, text), text);
    FLastLocal = true;
    if (tests.empty())
        return;
    // Dropping rows is bookkeeping, not the user's deletes: the dataset's handlers must not run
    // and the dropped rows must never reach the server.
    TDataSet& ds = *FDataSet;
    {
        TQuietDataSet quiet(ds);
        ds.KeepRows([&] {
            return std::all_of(tests.begin(), tests.end(), [this](const auto& t) {
                return Matches(std::get<0>(t), std::get<1>(t), std::get<2>(t));
            });
        });
    }
    ds.First(); // the first matching row, with the dataset's own after-scroll
}
