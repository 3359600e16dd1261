#pragma once
// Notes button: a note per window (Forma), record (the value of Campo in DataSet's current row) and
// user, kept by the application server. Click shows the note in a modal form titled TituloForma
// and saves it when the user accepts.
#include "data/DataSet.h"
#include "ui/Controls.h"

#include <QPointer>
#include <memory>
#include <optional>

// Where notes are kept; the platform installs the server's store when the server offers one.
class IKNotesStore {
public:
    virtual ~IKNotesStore() = default;
    // The note, or nothing when there is none. Raises the platform's error when notes are not
    // available.
    virtual std::optional<QString> Load(const QString& forma, const QString& campo, const QString& llave,
                                        const QString& usuario) = 0;
    virtual void Save(const QString& forma, const QString& campo, const QString& llave, const QString& usuario,
                      const QString& nota) = 0;
};

// The process's store; the default tells the user that the server keeps no notes.
void SetNotesStore(std::unique_ptr<IKNotesStore> store);
IKNotesStore& NotesStore();

class TKNotas : public TSpeedButton {
    Q_OBJECT
public:
    explicit TKNotas(QWidget* parent = nullptr);
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet) { FDataSet = dataSet; }
    QString Campo;
    QString TituloForma;
    QString Forma;
    QString Usuario;

protected:
    void DoClick() override;

private:
    QPointer<TDataSet> FDataSet;
};
