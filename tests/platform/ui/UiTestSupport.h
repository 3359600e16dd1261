#pragma once
// What the toolkit tests share: a scripted modal driver and the Qt application they run in.
#include "ui/Forms.h"

#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>

// Answers message boxes from a queue (mrOk when empty) and records their texts; runs modal
// forms through scripted steps that act on the real dialog and return its modal result.
class TScriptedDriver : public IModalDriver {
public:
    TScriptedDriver() { Application()->SetModalDriver(this); }
    ~TScriptedDriver() override { Application()->SetModalDriver(nullptr); }
    TScriptedDriver(const TScriptedDriver&) = delete;
    TScriptedDriver& operator=(const TScriptedDriver&) = delete;

    int MessageDlg(const QString& text, const QString&, TMsgDlgType type, TMsgDlgButtons) override {
        Messages << text;
        Types.push_back(type);
        if (Answers.empty())
            return mrOk;
        const int a = Answers.front();
        Answers.pop_front();
        return a;
    }
    int ShowModal(QDialog* dialog) override {
        ++ModalRuns;
        if (ModalSteps.empty())
            return mrCancel;
        auto step = std::move(ModalSteps.front());
        ModalSteps.pop_front();
        return step(dialog);
    }

    QStringList Messages;
    std::vector<TMsgDlgType> Types;
    std::deque<int> Answers;
    std::deque<std::function<int(QDialog*)>> ModalSteps;
    int ModalRuns = 0;
};
