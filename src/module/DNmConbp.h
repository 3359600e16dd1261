#pragma once
// The register's data module: the datasets of NM_CONBP and of its companion tables, and the rules
// that run on their events (audit stamps, certificate numbering and the lock of the number edit,
// employee and contract resolution).
#include "components/ClientDataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "report/ReportDataSet.h"
#include "report/ReportExport.h"
#include "ui/Forms.h"

#include <utility>

class TDtmNmConbp : public TDataModule {
    Q_OBJECT
public:
    explicit TDtmNmConbp(QObject* owner);
    ~TDtmNmConbp() override;

    // Components in their stored order. All are children of the data module and go with it.
    SClientDataSet* QryNmConbp;
    TStringField* QryNmConbpACT_USUA;
    TDateTimeField* QryNmConbpACT_HORA;
    TStringField* QryNmConbpACT_ESTA;
    TSmallintField* QryNmConbpCOD_EMPR;
    TIntegerField* QryNmConbpRMT_BOPE;
    TFloatField* QryNmConbpCOD_EMPL;
    TStringField* QryNmConbpNRO_CONT;
    TDateTimeField* QryNmConbpFEC_EXPE;
    TStringField* QryNmConbpDtfNmbEmpresa;
    TStringField* QryNmConbpDtfNmbEmpleado;
    TStringField* QryNmConbpDtfApeEmpleado;
    TStringField* QryNmConbpDtfCodInte;
    TStringField* QryNmConbpOPC_CERT;

    SClientDataSet* QryNmContr;
    TFloatField* QryNmContrcod_empl;
    TStringField* QryNmContrnro_cont;

    SClientDataSet* QryEmpleado;
    TStringField* QryEmpleadoNOM_EMPL;
    TStringField* QryEmpleadoAPE_EMPL;
    TStringField* QryEmpleadoCOD_INTE;

    SClientDataSet* QryConsecutivo;

    // The ten columns of NM_TIPCE, declared alike on QryNmTipce and QryTipce.
    struct TTipceFields {
        TStringField* ACT_USUA;
        TDateTimeField* ACT_HORA;
        TStringField* ACT_ESTA;
        TSmallintField* COD_EMPR;
        TIntegerField* COD_TICE;
        TStringField* DES_TICE;
        TStringField* BON_PENS;
        TStringField* SEC_CERT;
        TIntegerField* NUM_SECU;
        TStringField* OPC_CERT;
    };
    SClientDataSet* QryNmTipce;
    TTipceFields QryNmTipceFields;
    SClientDataSet* QryTipce;
    TTipceFields QryTipceFields;

    SClientDataSet* QryGnEmpre;
    TSmallintField* QryGnEmpreCOD_EMPR;
    TStringField* QryGnEmpreINI_EMPR;
    TStringField* QryGnEmpreNOM_EMPR;
    TBlobField* QryGnEmpreBMP_REPO;
    TFloatField* QryGnEmpreNIT_EMPR;
    TSmallintField* QryGnEmprePAI_EMPR;

    // The register listing: its report over the register and the company record, and its PDF export.
    TfrxReport* FrxNmConbp;
    TfrxDBDataset* FrxDBNmConbp;
    TfrxDBDataset* FrxDBGnEmpre;
    TfrxPDFExport* frxPDFExport;

    SClientDataSet* QryTemporal;

    // Proposes the consecutive of the current register row (in edit or insert state) for a
    // certificate type and option: the larger of the type's first number and the stored maximum
    // of the company and option plus one, for types whose numbers are generated; 0 otherwise.
    void CalcularConsecutivo(int pcodtice, const QString& popccert);
    // Locks the number edit while the current row's option has generated numbers.
    void ValidarConsecutivo();
    // After the server refused the current row: a new row of a generated series whose number was
    // stored meanwhile by someone else is put back in edit state with the next free number, so
    // that posting it again stores it. Any other row is left as the refusal left it.
    void ProponerTrasRechazo();

    void DataModuleCreate(QObject* Sender);
    void QryNmConbpNewRecord(TDataSet* DataSet);
    void QryNmConbpAfterInsert(TDataSet* DataSet);
    void QryNmConbpAfterEdit(TDataSet* DataSet);
    void QryNmConbpAfterScroll(TDataSet* DataSet);
    void QryNmConbpCalcFields(TDataSet* DataSet);
    // Stores the last consecutive as the type's first number. Bound to no event.
    void QryNmConbpAfterPost(TDataSet* DataSet);
    void QryNmConbpCOD_EMPLValidate(TField* Sender);
    void QryNmConbpRMT_BOPEValidate(TField* Sender);
    void QryNmConbpOPC_CERTValidate(TField* Sender);
    void QryNmConbpOPC_CERTGetText(TField* Sender, QString& Text, bool DisplayText);
    // The listing's one variable of its own: the current user code.
    void FrxNmConbpGetValue(const QString& VarName, QVariant& Value);
    // Says a row the server refused in the words of the register: which certificate already
    // exists, which value is missing.
    void QryNmConbpReconcileError(SClientDataSet* DataSet, const TUpdateError& Error,
                                  const SClientDataSet::TRowValue& Value, QString& Message);

private:
    void CrearListado();
    // Numbers the current row: a row whose own option is another than the one chosen last in the
    // certificate lookup keeps its own series, numbered with the option's first type. A row without
    // an option is not numbered (the user is told to choose the certificate first); a number the
    // row holds stays when its series is typed, and a stored row's number is replaced only when
    // the user says so.
    void NumerarFila();
    // What CalcularConsecutivo proposes, without assigning it.
    int ConsecutivoPropuesto(int pcodtice, const QString& popccert);
    // The type and option the current row is numbered with (see NumerarFila).
    std::pair<int, QString> SerieDeLaFila();
    // Re-opens QryTipce with the types of one option of the current company.
    void ConsultarTiposOpcion(const QString& opcion);
};

extern TDtmNmConbp* DtmNmConbp;

// Text as the single-byte columns and the server's answers hold it, in the system's default code
// page: a character that the code page cannot hold becomes '?'.
QString UnByte(const QString& s);

// The statements of the module's datasets, exactly as the datasets hold them.
namespace NmConbpSql {
extern const char* const QryNmConbp;
extern const char* const QryNmContr;
extern const char* const QryEmpleado;
extern const char* const QryConsecutivo;
extern const char* const QryNmTipce;
extern const char* const QryTipce;
extern const char* const Maximo; // the numbering's scratch statement
} // namespace NmConbpSql
