// The window and both lookups at the sizes a user sees: no label runs into another control, no
// heading or label is clipped, the navigator stays clear of the logo, and the lookup columns show
// their values. With KNMCONBP_SHOT_DIR set, each case also saves what it looked at as a PNG (run
// the binary under xvfb-run with QT_QPA_PLATFORM=xcb to see it as a desktop shows it).
#include "DLLUFORM.h"
#include "NmConbpFixture.h"

#include "base/SharedVars.h"
#include "components/KNavegador.h"
#include "components/TarsolDBgrid.h"
#include "data/Field.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QScrollBar>

namespace {

// One window size. Nombre becomes part of the test name and of the PNG names, so it must be unique
// and keep to the letters, digits and underscores GoogleTest accepts.
struct TTamano {
    const char* Nombre;
    int Ancho, Alto;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of TTamano.
// Without it a failure would print the bytes of the struct.
void PrintTo(const TTamano& t, std::ostream* os) {
    *os << t.Nombre;
}

// Only the last entry reaches the 1100 pixels from which the grid test also demands that the
// columns fill the width.
const TTamano kTamanos[] = {
    {"Small480x240", 480, 240}, {"Given720x330", 720, 330}, {"Large1100x650", 1100, 650}};

void Guardar(QWidget* w, const QString& nombre) {
    // Unset or empty means no pictures, and the checks run the same either way.
    const QString dir = qEnvironmentVariable("KNMCONBP_SHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(nombre + ".png"));
}

// Place of a widget in the coordinates of another (its ancestor).
QRect En(const QWidget* w, const QWidget* ancestro) {
    // mapTo needs a real ancestor. Bringing widgets with different parents into one coordinate
    // system is what makes their rectangles comparable.
    return QRect(w->mapTo(ancestro, QPoint(0, 0)), w->size());
}

class Layout : public NmConbpTest, public testing::WithParamInterface<TTamano> {
protected:
    void SetUp() override {
        NmConbpTest::SetUp();
        Application()->CreateForm(Captura);
        ASSERT_NE(Captura, nullptr);
        // Shown first, then resized, then the pending events are run: the tests read geometry,
        // which is settled only once the layout work is done.
        Frm()->show();
        Frm()->CambiarTamano(GetParam().Ancho, GetParam().Alto);
        QApplication::processEvents();
    }
    void TearDown() override {
        // SetUp may have stopped at its assertion with no form created. The form is freed before
        // the base class takes down what it was created in.
        if (Captura)
            Application()->FreeComponent(Captura);
        NmConbpTest::TearDown();
    }
    QString Nombre(const char* que) const { return QString::fromLatin1(que) + "-" + GetParam().Nombre; }
};

TEST_P(Layout, RecordPanelLabelsShowWholeAndTouchNothing) {
    Frm()->SetVistaGrilla(false);
    QApplication::processEvents();
    Guardar(Frm(), Nombre("record"));
    const QList<TLabel*> etiquetas = Frm()->Panel1->findChildren<TLabel*>(Qt::FindDirectChildrenOnly);
    // Guards the loop: if the search found no labels, every check below would pass unrun.
    ASSERT_EQ(etiquetas.size(), 8);
    for (TLabel* l : etiquetas) {
        SCOPED_TRACE(l->objectName().toStdString());
        EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << "the caption is clipped";
        // Every direct child is compared, hidden ones too. Between two captions the rectangle
        // grows by 3 pixels at each side: a label at x 10 with width 40 covers 10 to 49 and is
        // tested as 7 to 52, so a caption starting at 52 fails and one at 53 passes.
        for (QWidget* otro : Frm()->Panel1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (otro != l) {
                // Two captions need a few pixels between them to read as two.
                const QRect r =
                    qobject_cast<TLabel*>(otro) ? l->geometry().adjusted(-3, 0, 3, 0) : l->geometry();
                EXPECT_FALSE(r.intersects(otro->geometry()))
                    << "runs into " << otro->objectName().toStdString();
            }
    }
}

TEST_P(Layout, NavigatorButtonsStayClearOfTheLogo) {
    Guardar(Frm(), Nombre("grid"));
    const QRect logo = En(Frm()->PnlTarsol, Frm());
    const QRect menu = En(Frm()->PnlMenu, Frm());
    for (QWidget* b : Frm()->KNvgdrFrm->findChildren<TSpeedButton*>()) {
        // A hidden button may keep any old geometry, so only those that would show with the form
        // are judged.
        if (!b->isVisibleTo(Frm()))
            continue;
        SCOPED_TRACE(b->objectName().toStdString());
        const QRect r = En(b, Frm());
        EXPECT_FALSE(r.intersects(logo));
        EXPECT_TRUE(menu.contains(r));
    }
}

TEST_P(Layout, GridNameAndOptionColumnsTakeTheRoomLeft) {
    TTarsolDBgrid* g = Frm()->DBGFrm;
    int total = 0;
    for (int i = 0; i < g->ColumnCount(); ++i)
        total += g->columnWidth(i);
    const int vista = g->viewport()->width();
    // At smaller sizes the columns may need more room than there is, so only the headings are
    // checked there.
    if (GetParam().Ancho >= 1100) {
        // Two pixels of slack for widths that do not divide evenly.
        EXPECT_GE(total, vista - 2) << "the columns fill the grid";
        const int opcion = g->columnWidth(7);
        EXPECT_GE(opcion, g->horizontalHeader()->fontMetrics().horizontalAdvance(g->ColumnTitle(7)));
    }
    for (int i = 0; i < g->ColumnCount(); ++i) {
        SCOPED_TRACE(g->ColumnTitle(i).toStdString());
        EXPECT_GE(g->columnWidth(i),
                  g->horizontalHeader()->fontMetrics().horizontalAdvance(g->ColumnTitle(i)));
    }
}

// Opens a lookup with every row and checks its headings and columns while it is shown.
TEST_P(Layout, LookupHeadingsAndValuesShowWhole) {
    for (TKPField* boton : {Frm()->KPFEmpleado, Frm()->KpfCertif}) {
        SCOPED_TRACE(boton->objectName().toStdString());
        // Drops the row left by the previous lookup, so each one starts from an empty insert.
        Dtm()->QryNmConbp->Cancel();
        Dtm()->QryNmConbp->Append();
        bool visto = false;
        // Called for each modal form the click opens: the criteria form is accepted untouched, and
        // the checks run while the lookup itself is shown.
        Driver.OnModal = [&](QDialog* d) -> int {
            if (d != Captura)
                return mrOk; // the criteria form: no criteria, every row
            d->show();
            QApplication::processEvents();
            Guardar(d, Nombre(boton == Frm()->KPFEmpleado ? "lookup-employee" : "lookup-certificate"));
            TTarsolDBgrid* g = Captura->DBGrid1;
            EXPECT_GT(Captura->CdsTmp->RecordCount(), 0);
            for (int i = 0; i < g->ColumnCount(); ++i) {
                SCOPED_TRACE(g->ColumnTitle(i).toStdString());
                // Headings are measured with the header's own font and values with the grid's,
                // since the two may differ.
                const QFontMetrics titulos(g->horizontalHeader()->font());
                EXPECT_GE(g->columnWidth(i), titulos.horizontalAdvance(g->ColumnTitle(i)))
                    << "heading clipped";
                EXPECT_LE(g->columnWidth(i), g->viewport()->width()) << "one column wider than the grid";
                int valores = 0;
                // The first 20 rows at most, or fewer when the lookup returns fewer.
                for (int r = 0; r < std::min(Captura->CdsTmp->RecordCount(), 20); ++r) {
                    const QString texto = g->model()->index(r, i).data().toString();
                    EXPECT_FALSE(texto.endsWith(u' '))
                        << "a fixed-width text shows its padding: " << texto.toStdString();
                    valores = std::max(valores, g->fontMetrics().horizontalAdvance(texto));
                }
                EXPECT_GE(g->columnWidth(i), valores) << "values cut";
            }
            // What does not fit scrolls into view.
            g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
            const int ultima = g->ColumnCount() - 1;
            // columnViewportPosition already counts the scroll offset, so at the far right the
            // last column must end inside the viewport.
            EXPECT_LE(g->columnViewportPosition(ultima) + g->columnWidth(ultima), g->viewport()->width());
            for (TLabel* l : Captura->findChildren<TLabel*>(Qt::FindDirectChildrenOnly))
                for (TLabel* otra : Captura->findChildren<TLabel*>(Qt::FindDirectChildrenOnly))
                    if (l != otra) {
                        EXPECT_FALSE(l->geometry().intersects(otra->geometry()))
                            << l->objectName().toStdString() << " " << otra->objectName().toStdString();
                    }
            d->hide();
            visto = true;
            // Leaves without a choice, so the row under edit is not filled.
            return mrCancel;
        };
        boton->Click();
        // The checks sit in the handler; without this flag a lookup that never opened would pass.
        EXPECT_TRUE(visto);
    }
}

// The generator gives names such as Sizes/Layout.NavigatorButtonsStayClearOfTheLogo/Small480x240
// in place of an index.
INSTANTIATE_TEST_SUITE_P(Sizes, Layout, testing::ValuesIn(kTamanos),
                         [](const testing::TestParamInfo<TTamano>& i) {
                             return std::string(i.param.Nombre);
                         });

} // namespace

namespace {

using Looks = NmConbpTest;

TEST_F(Looks, ReadOnlyEditsLookItAndTakeNoFocus) {
    Frm()->show();
    Frm()->SetVistaGrilla(false);
    QApplication::processEvents();
    for (TDBEdit* e : {Frm()->DBENroCont, Frm()->DBEDtfNmbEmpleado, Frm()->DBEDtfNmbApeEmpleado,
                       Frm()->DBEDtfCodInterno}) {
        SCOPED_TRACE(e->objectName().toStdString());
        EXPECT_EQ(e->focusPolicy(), Qt::NoFocus);
        // A read-only edit blends into the window by using its background colour as edit colour.
        EXPECT_EQ(e->palette().color(QPalette::Base), e->palette().color(QPalette::Window));
    }
    // The counter-check: in a palette where both colours were equal, the loop above would prove
    // nothing.
    EXPECT_NE(Frm()->DBECodEmpl->palette().color(QPalette::Base),
              Frm()->DBECodEmpl->palette().color(QPalette::Window))
        << "an edit that takes typing keeps the edit colour";
}

TEST_F(Looks, TheLoggedInUserIsShown) {
    EXPECT_TRUE(Frm()->LblUsuario->text().contains("DEMO"));
}

} // namespace
