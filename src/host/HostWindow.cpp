#include "HostWindow.h"

#include "components/KInfoAyuda.h"
#include "data/DataSet.h" // before KInfoAyuda.h, whose QPointer needs the complete classes
#include "data/DataSource.h"
#include "rtl/KTextConv.h"
#include "rtl/Variants.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

THostWindow::THostWindow(TModuleLibrary& library, THostValues values)
    : FLibrary(library), FValues(std::move(values)) {
    setWindowTitle(QStringLiteral("KNmConbp - demo host"));
    setCentralWidget(new QWidget(this));
    centralWidget()->setLayout(new QVBoxLayout());
    centralWidget()->layout()->setContentsMargins(0, 0, 0, 0);
    InstallLauncher();
}

void THostWindow::InstallLauncher() {
    // A real host starts the related program; the demo has none of them, so it shows the request
    // the program would get (which program, and the row's keys) in a small window of its own.
    QPointer<THostWindow> self(this);
    SetProgramLauncher([self](const QString& program, const QVariantMap& keys) {
        auto* w = new QDialog(self);
        w->setObjectName(QStringLiteral("ProgramaRelacionado"));
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setWindowTitle(QStringLiteral("Programa relacionado"));
        auto* form = new QFormLayout(w);
        form->addRow(QStringLiteral("Programa:"), new QLabel(program, w));
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            form->addRow(it.key() + QLatin1Char(':'), new QLabel(VarToStr(it.value()), w));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, w);
        buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Cerrar"));
        QObject::connect(buttons, &QDialogButtonBox::rejected, w, &QDialog::close);
        form->addRow(buttons);
        w->show();
    });
}

KNativeWindow THostWindow::Load() {
    const auto& e = FLibrary.Exports();
    const auto& t = FValues.Textos;
    KNativeWindow handle = 0;
    if (FValues.UseBSTR) {
        std::array<KBSTR, 8> b{};
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = ToBSTR(t[i]);
        handle = e.KOpLoadDll(FValues.Reservado, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
        for (KBSTR s : b)
            KSysFreeString(s);
    } else {
        std::array<std::u16string, 8> w;
        for (size_t i = 0; i < w.size(); ++i)
            w[i] = t[i].toStdU16String();
        handle = e.KOpLoadDllW(FValues.Reservado, w[0].c_str(), w[1].c_str(), w[2].c_str(), w[3].c_str(),
                               w[4].c_str(), w[5].c_str(), w[6].c_str(), w[7].c_str());
    }
    FLoaded = true; // an unload is owed even after a failed load: earlier objects may exist
    if (handle == 0)
        return 0;
    // Host and module share the process, so the handle names a widget of ours: embed it.
    FModuleWindow = QWidget::find(WId(handle));
    if (FModuleWindow) {
        FModuleWindow->setParent(centralWidget());
        FModuleWindow->setWindowFlags(Qt::Widget);
        centralWidget()->layout()->addWidget(FModuleWindow);
        FModuleWindow->show();
        resize(FModuleWindow->size().expandedTo(QSize(720, 330)));
    }
    return handle;
}

void THostWindow::Unload() {
    if (!FLoaded)
        return;
    FLoaded = false;
    if (FModuleWindow)
        centralWidget()->layout()->removeWidget(FModuleWindow);
    FLibrary.Exports().KOpUnLoadDll();
}

void THostWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (FLoaded && FModuleWindow) {
        const QSize s = centralWidget()->size();
        FLibrary.Exports().CambiarTamano(s.width(), s.height());
    }
}

void THostWindow::closeEvent(QCloseEvent* event) {
    // The module's window is asked first: with changes waiting it may ask the user to stay.
    if (FLoaded && FModuleWindow && !FModuleWindow->close()) {
        event->ignore();
        return;
    }
    Unload();
    event->accept();
}
