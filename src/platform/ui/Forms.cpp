/*
 * Runs the life cycle of forms and data modules and implements the application object through
 * which ownership, errors and modal runs pass. Message boxes and dialogs go to the installed
 * driver, or to the Qt driver below when none is set. A standard exception caught by Guard or by
 * TQtApplication::notify goes to HandleException, which drops an EAbort and passes others to
 * OnException or ShowException. Owned components sit in one list of guarded pointers, which
 * lookup, counting and destruction all read.
 */
#include "Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <cstdio>
#include <QTranslator>

#include "rtl/PlatformTexts.h"

namespace {

class TQtModalDriver : public IModalDriver {
public:
    int MessageDlg(const QString& text, const QString& caption, TMsgDlgType type,
                   TMsgDlgButtons buttons) override {
        QMessageBox box;
        box.setWindowTitle(caption);
        box.setText(text);
        switch (type) {
        case TMsgDlgType::mtWarning:
            box.setIcon(QMessageBox::Warning);
            break;
        case TMsgDlgType::mtError:
            box.setIcon(QMessageBox::Critical);
            break;
        case TMsgDlgType::mtInformation:
            box.setIcon(QMessageBox::Information);
            break;
        case TMsgDlgType::mtConfirmation:
            box.setIcon(QMessageBox::Question);
            break;
        case TMsgDlgType::mtCustom:
            break;
        }
        struct Map {
            TMsgDlgBtn Btn;
            QMessageBox::StandardButton Qt;
            int Result;
        };
        // The table works both ways: its bits choose the buttons the box offers, and the same rows
        // turn the pressed button into a modal result. With buttons = 3 (mbYes | mbNo) the box
        // shows Yes and No, and pressing No returns mrNo, 7.
        static const Map map[] = {{mbYes, QMessageBox::Yes, mrYes},
                                  {mbNo, QMessageBox::No, mrNo},
                                  {mbOK, QMessageBox::Ok, mrOk},
                                  {mbCancel, QMessageBox::Cancel, mrCancel},
                                  {mbAbort, QMessageBox::Abort, mrAbort},
                                  {mbRetry, QMessageBox::Retry, mrRetry},
                                  {mbIgnore, QMessageBox::Ignore, mrIgnore}};
        for (const Map& m : map)
            if (buttons & m.Btn)
                box.addButton(m.Qt);
        const int pressed = box.exec();
        for (const Map& m : map)
            if (pressed == m.Qt)
                return m.Result;
        return mrCancel;
    }
    int ShowModal(QDialog* dialog) override {
        const int r = dialog->exec();
        // QDialog::Accepted is 1, like mrOk, and Rejected is 0, so a dismissed dialog returns
        // mrNone and not mrCancel. Other codes pass through unchanged: done(6) comes back as 6,
        // mrYes.
        return r == QDialog::Accepted && dialog->result() == QDialog::Accepted ? mrOk : dialog->result();
    }
};

} // namespace

TDataModule::TDataModule(QObject* owner) : QObject(owner) {}

TDataModule::~TDataModule() {
    // A derived class's own members are already destroyed here, but QObject children still exist,
    // because the QObject destructor deletes them after this body.
    if (OnDestroy)
        OnDestroy(this);
}

void TDataModule::DoCreate() {
    if (OnCreate)
        OnCreate(this);
}

TForm::TForm(QWidget* parent) : QWidget(parent) {}

TForm::~TForm() = default;

WId TForm::Handle() {
    return winId();
}

void TForm::Close() {
    if (FClosing)
        return;
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    if (!canClose)
        return;
    // Set while OnClose runs: a handler that calls Close again returns at once, and a close event
    // arriving meanwhile does not raise OnClose a second time.
    FClosing = true;
    if (OnClose)
        OnClose(this);
    hide();
    FClosing = false;
}

void TForm::DoCreate() {
    if (OnCreate)
        OnCreate(this);
}

// Handles closes that come from the window system or QWidget::close(). Ignoring the event keeps
// the window open; after an accepted one Qt hides the window itself, so there is no hide() here.
void TForm::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    if (OnClose && !FClosing)
        OnClose(this);
    event->accept();
}

TApplication::TApplication() : FDefaultDriver(std::make_unique<TQtModalDriver>()) {
    setObjectName(QStringLiteral("Application"));
    InstallSpanish();
}

void TApplication::InstallSpanish() {
    // Translators need a QCoreApplication to be installed into. FQtSpanish also marks the work as
    // done, so a later call changes nothing.
    if (!QCoreApplication::instance() || FQtSpanish)
        return;
    // Month and day names (the date picker), number and date texts of Qt's widgets.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Colombia));
    // Qt's own texts (message box buttons "Sí"/"No", dialogs) from Debian's translations, then the
    // platform's own texts from their table.
    FQtSpanish = std::make_unique<QTranslator>();
    // If Qt's file cannot be loaded, Qt's texts stay untranslated and the platform's table is
    // still installed.
    if (FQtSpanish->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(FQtSpanish.get());
    FPlatformSpanish = PlatformTranslator();
    // Qt searches the translator installed last first, so the platform's table wins over qtbase
    // where both hold the same text.
    QCoreApplication::installTranslator(FPlatformSpanish.get());
}

TApplication::~TApplication() {
    // Owned objects go with their owner, last created first.
    for (auto it = FComponents.rbegin(); it != FComponents.rend(); ++it)
        delete it->data();
}

void TApplication::Own(QObject* component) {
    FComponents.emplace_back(component);
}

// Deletes the object even when it is not in the list. The entry is removed before the delete, so a
// destructor that looks up components no longer finds this one; entries whose objects died
// elsewhere are swept out in the same pass.
void TApplication::FreeComponent(QObject* component) {
    if (!component)
        return;
    std::erase_if(FComponents,
                  [component](const QPointer<QObject>& p) { return p.isNull() || p == component; });
    delete component;
}

QObject* TApplication::FindComponent(const QString& name) const {
    for (const auto& p : FComponents)
        if (p && p->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return p.data();
    return nullptr;
}

// Splits at the first dot only. "Main.Grid" finds the top-level component Main, then searches its
// descendants at any depth for Grid; "Main" alone returns the top-level component itself.
QObject* TApplication::FindGlobalComponent(const QString& path) const {
    const qsizetype dot = path.indexOf(u'.');
    QObject* top = FindComponent(dot < 0 ? path : path.left(dot));
    if (!top || dot < 0)
        return top;
    const QString child = path.mid(dot + 1);
    for (QObject* o : top->findChildren<QObject*>())
        if (o->objectName().compare(child, Qt::CaseInsensitive) == 0)
            return o;
    return nullptr;
}

int TApplication::ComponentCount() const {
    return int(
        std::count_if(FComponents.begin(), FComponents.end(), [](const auto& p) { return !p.isNull(); }));
}

void TApplication::HandleException(const std::exception& e) {
    if (dynamic_cast<const EAbort*>(&e))
        return; // a silent abort shows nothing
    if (OnException)
        OnException(e);
    else
        ShowException(e);
}

void TApplication::ShowException(const std::exception& e) {
    // Platform exceptions carry their text as a QString; for others what() is read as UTF-8.
    const auto* k = dynamic_cast<const Exception*>(&e);
    const QString text = k ? k->Message() : QString::fromUtf8(e.what());
    if (!FDriver && !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // No widgets can exist yet (a message box would end the process): the error goes to stderr.
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    MessageDlg(text, TMsgDlgType::mtError, mbOK);
}

// Catches only what derives from std::exception; anything else thrown by work passes on to the
// caller.
void TApplication::Guard(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        HandleException(e);
    }
}

int TApplication::MessageBox(const QString& text, const QString& caption, TMsgDlgButtons buttons) {
    return ModalDriverOrDefault()->MessageDlg(text, caption, TMsgDlgType::mtCustom, buttons);
}

int TApplication::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    return ModalDriverOrDefault()->MessageDlg(text, Title, type, buttons);
}

int TApplication::ShowModal(QDialog* dialog) {
    return ModalDriverOrDefault()->ShowModal(dialog);
}

// The driver is not owned: the caller keeps it alive until another one or nullptr is set.
void TApplication::SetModalDriver(IModalDriver* driver) {
    FDriver = driver;
}

TApplication* Application() {
    static TApplication* instance = new TApplication(); // lives as long as the process
    return instance;
}

TQtApplication::TQtApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TQtApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        Application()->HandleException(e);
        return false;
    }
}
