#pragma once
// TfrmFormaMaestro: the frame every maintenance program of the host shares. A grid view and a
// record view of the program's register (one shown at a time, the grid first; F2 or the view
// button switches), the navigator, query-by-example, notes, report buttons and menus, the company
// box and the connection to the application server.
//
// Creation (FormCreate, bound to the form's OnCreate; a window overrides it and calls this one):
// connects with the host's values, logs the user in, fills the company box with the user's
// companies, selects the host's company (or the first), puts it in the application object's Tag
// and raises the company change once, which opens the register for that company.
//
// The register is the dataset of dtsFrm. After each post or delete its change log goes to the
// provider at once; rows the server accepts are written, a refused one is shown and stays in the
// window (and in the change log) for the user to correct and post again, or to give up with the
// navigator's Cancel. Refreshing, changing company, deleting another row or closing while changes
// wait asks first: apply them, discard them, or stay.
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"
#include "ui/Menus.h"

#include <QList>
#include <QPointer>
#include <QToolBar>

class TDataSet;
class TDataSource;
class TTarsolDBgrid;
class TKSDBQbe;
class TKNotas;
class TKNavegador;
class TKDatasetLog;
class TKsCmbCodigo;
class SDCOMConnection;

class TfrmFormaMaestro : public TForm {
    Q_OBJECT
public:
    explicit TfrmFormaMaestro(QWidget* parent = nullptr);
    ~TfrmFormaMaestro() override;

    // ---- the frame
    TPanel* PnlFrmPrncpal;
    TPanel* Panel2;
    TPanel* PnlGrdFrm;
    TTarsolDBgrid* DBGFrm;
    TScrollBox* ScBFrm;
    TPanel* pnlAuditor;
    TPanel* PnlStatus;
    TPanel* GridPanel1;
    TPanel* PnlTarsol;
    QLabel* ImgTarsol;
    TPanel* PnlMenu;
    TSpeedButton* spbReporte;
    TSpeedButton* spbPreview;
    TKSDBQbe* DBQbe1;
    TKNotas* NotasTarsol;
    TPanel* PnlFiltQbe;
    QToolBar* ToolBar1;
    TSpeedButton* TBtnFiltro;
    TSpeedButton* spbVista; // switches between the grid and the record view
    TKNavegador* KNvgdrFrm;
    TLabel* LblEmpresa;
    TKsCmbCodigo* cmbEmpresa;
    TLabel* LblUsuario; // who is logged in (the status line names the row's last editor)
    // ---- non-visual
    TDataSource* dtsFrm;
    TSaveDialog* Exportar;
    TPopupMenu* PpMGrilla;
    TColorDialog* ColorGrilla;
    TMainMenu* MMnFrm;
    TMenuItem* Archivo1;
    TMenuItem* Imprimir3;
    TMenuItem* Imprimir1;
    TKDatasetLog* KDtstLgFrm;
    SDCOMConnection* DCOMCnction;

    // ---- handlers a window overrides (calling these)
    virtual void FormCreate(QObject* Sender);
    virtual void cmbEmpresaChange(QObject* Sender);

    // ---- operations
    void CambiarAltura(int height);
    void CambiarTamano(int width, int height);
    // The components that hold the window's reports (for the report buttons); their reports get
    // the frame's preview settings.
    void DwAsignarRptPreview(const QList<QObject*>& components);
    QList<QObject*> RptPreview() const;
    // The grid (true) or the record view (false).
    bool VistaGrilla() const;
    void SetVistaGrilla(bool grid);
    void CambiarVista() { SetVistaGrilla(!VistaGrilla()); }
    // The register: the dataset of dtsFrm.
    TDataSet* Registro() const;
    // Shows the current user code (gStCodiUsua) beside the company box.
    void MostrarUsuario();
    // Sends the register's change log to its provider now (nothing without changes). Accepted
    // rows are written; when the server refuses any, EServerError says which and why, and those
    // rows stay in the log.
    void AplicarCambios();
    // Changes that wait (a row being edited, rows the server refused): asks whether to apply them
    // (Sí), discard them (No) or stay (Cancelar) before accion ("refrescar", "cambiar de
    // empresa", ...). Returns true when nothing waits any more and the caller may go on.
    bool ResolverPendientes(const QString& accion);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The navigator's keys, for what the focused control leaves: Insert or Ctrl+N new, Ctrl+Enter
    // or F10 save, Esc cancel, Ctrl+Delete delete, F5 refresh.
    void keyPressEvent(QKeyEvent* event) override;
    // Embedding in the host (or leaving it) shows or hides the main menu: the frame is placed again.
    bool event(QEvent* event) override;

private:
    void BuildFrame();
    void BuildMenus();
    void Relayout();
    void Login();
    void FillCompanies();
    void OpenRegister();
    void BindRegister();
    void ShowRowInfo();
    void ExportGrid();

    QList<QPointer<QObject>> FRptPreview;
    QPointer<TDataSet> FBoundRegister; // the dataset whose post and delete apply here
    bool FDescartado = false;          // the last ResolverPendientes discarded the changes
};
