#pragma once
// The application object, forms and data modules.
//
// The application object owns what CreateForm creates, holds the current company in Tag, shows
// errors that reach the event loop and runs every modal interaction (message boxes, modal forms)
// through a driver that a test can replace.
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTranslator>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

// Modal results, as buttons and message boxes return them.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : unsigned {
    mbYes = 1,
    mbNo = 2,
    mbOK = 4,
    mbCancel = 8,
    mbAbort = 16,
    mbRetry = 32,
    mbIgnore = 64
};
using TMsgDlgButtons = unsigned;

// Everything modal goes through here. The default shows real dialogs; a test installs its own
// to answer message boxes, click buttons of modal forms or pick rows, and so drives the real code.
class IModalDriver {
public:
    virtual ~IModalDriver() = default;
    // Returns the modal result of the button pressed.
    virtual int MessageDlg(const QString& text, const QString& caption, TMsgDlgType type,
                           TMsgDlgButtons buttons) = 0;
    // Runs the dialog modally and returns its modal result.
    virtual int ShowModal(QDialog* dialog) = 0;
};

// Created by CreateForm: construction builds the children, then the creation handler runs with
// the caller's reference already set.
class TDataModule : public QObject {
    Q_OBJECT
public:
    explicit TDataModule(QObject* owner);
    int Tag = 0;
    std::function<void(QObject* sender)> OnCreate;
    std::function<void(QObject* sender)> OnDestroy;
    virtual void DoCreate();
    ~TDataModule() override;
};

class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;
    int Tag = 0;
    std::function<void(QObject* sender)> OnCreate;
    // Called by Close(); sets whether the form may close.
    std::function<void(QObject* sender, bool& canClose)> OnCloseQuery;
    std::function<void(QObject* sender)> OnClose;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    void SetClientSize(int width, int height) { resize(width, height); }
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    // The native handle, created now if the window has none yet.
    WId Handle();
    // Runs the close handling; hides the form when it may close.
    void Close();
    virtual void DoCreate();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool FClosing = false;
};

class TApplication : public QObject {
    Q_OBJECT
public:
    TApplication();
    ~TApplication() override;

    // The current company code.
    int Tag = 0;
    QString Title;

    // Creates an object of class T owned by the application object. The reference holds the new
    // object before its creation handler runs, and is cleared again (the object freed) if the
    // construction or the handler fails; the error then passes on to the caller.
    template <class T> void CreateForm(T*& reference);

    // Frees an object created by CreateForm (or any owned object) now.
    void FreeComponent(QObject* component);
    // Top-level components by name, as the form descriptions refer to them.
    QObject* FindComponent(const QString& name) const;
    // "Form.Component" or "Component": resolves a reference that a form description holds.
    QObject* FindGlobalComponent(const QString& path) const;
    int ComponentCount() const;

    // The host's general error handling: OnException when set, else ShowException.
    std::function<void(const std::exception&)> OnException;
    void HandleException(const std::exception& e);
    void ShowException(const std::exception& e);
    // Runs work and hands any error to HandleException: how user events reach handlers.
    void Guard(const std::function<void()>& work);

    int MessageBox(const QString& text, const QString& caption, TMsgDlgButtons buttons = mbOK);
    int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons);
    int ShowModal(QDialog* dialog);
    void SetModalDriver(IModalDriver* driver); // nullptr restores the real dialogs
    IModalDriver* ModalDriver() const { return FDriver; }
    // The process speaks Spanish: Qt's own translations (qtbase_es), the platform's table of its
    // own texts and a Spanish default locale. Done when the application object is created inside
    // a running QCoreApplication; a host that creates it earlier calls this once it has one.
    void InstallSpanish();

private:
    void Own(QObject* component);
    IModalDriver* ModalDriverOrDefault() const { return FDriver ? FDriver : FDefaultDriver.get(); }
    std::vector<QPointer<QObject>> FComponents;
    IModalDriver* FDriver = nullptr;
    std::unique_ptr<IModalDriver> FDefaultDriver;
    std::unique_ptr<QTranslator> FQtSpanish;
    std::unique_ptr<QTranslator> FPlatformSpanish;
};

// The process's one application object (created on first use; needs a QApplication for forms).
TApplication* Application();

// A QApplication that hands errors escaping event handlers to the application object, so that
// none unwinds through Qt's event loop.
class TQtApplication : public QApplication {
public:
    TQtApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

template <class T> void TApplication::CreateForm(T*& reference) {
    T* instance = nullptr;
    try {
        instance = new T(nullptr);
        Own(instance);
        reference = instance;
        instance->DoCreate();
    } catch (...) {
        reference = nullptr;
        if (instance)
            FreeComponent(instance);
        throw;
    }
}
