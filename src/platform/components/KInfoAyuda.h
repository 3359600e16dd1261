#pragma once
// Label links: a mouse-down on an armed label opens a related program of the host for the
// register row current at that moment, with that row's values of the label's key fields.
#include "ui/Controls.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>

class TDataSource;

// Opens a related program: its location and the key values (key name in lower case -> value).
using TKProgramLauncher = std::function<void(const QString& ubicacion, const QVariantMap& llaves)>;
// The host's way to open programs; by default the user is told which program would open.
void SetProgramLauncher(TKProgramLauncher launcher);

class TKInfoAyuda : public QObject {
    Q_OBJECT
public:
    explicit TKInfoAyuda(QObject* owner = nullptr);

    // Where the key fields are read: the dataset of this data source.
    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* dataSource) { FDataSource = dataSource; }

    // Arms the labels: label i opens the program at location i of the variant array (a label
    // without a location is not armed).
    void AsignarEventosMouseDown(const QList<TLabel*>& etiquetas, const QVariant& ubicaciones);
    // The keys a label passes on: names in lower case and the register's fields, each list
    // separated by semicolons, in the same order.
    void CrearLlavesInformacion(const QString& llaves, const QString& campos, TLabel* etiqueta);

    // What a mouse-down on the label would open now; empty when it is not armed.
    QString Ubicacion(const TLabel* etiqueta) const;
    QVariantMap Llaves(const TLabel* etiqueta) const;
    // Opens the label's program, as a mouse-down does.
    void Abrir(TLabel* etiqueta);

private:
    struct TEnlace {
        QPointer<TLabel> Etiqueta;
        QString Ubicacion;
        QStringList Llaves;
        QStringList Campos;
    };
    TEnlace* Enlace(const TLabel* etiqueta);
    const TEnlace* Enlace(const TLabel* etiqueta) const;
    QList<TEnlace> FEnlaces;
    QPointer<TDataSource> FDataSource;
};
