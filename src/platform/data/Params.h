#pragma once
// Statement parameters: named, typed values that a query's text refers to as :NAME.
#include "data/DataTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <memory>
#include <vector>

class TParam {
public:
    explicit TParam(QString name, TFieldType dataType = TFieldType::ftUnknown)
        : FName(std::move(name)), FDataType(dataType) {}

    const QString& Name() const { return FName; }
    void SetName(const QString& name) { FName = name; }
    TFieldType DataType() const { return FDataType; }
    // Changing the type converts a value already held (raising EVariantTypeCastError if it can't).
    void SetDataType(TFieldType dataType);

    // A value set on a typed parameter is converted to its type; on an untyped one it gives the
    // parameter the value's type.
    const QVariant& Value() const { return FValue; }
    void SetValue(const QVariant& value);
    bool IsNull() const { return FValue.isNull(); }
    void Clear() { FValue = QVariant(); }

    // Each setter also gives the parameter its type.
    void SetAsSmallInt(int value);
    void SetAsInteger(int value);
    void SetAsFloat(double value);
    void SetAsString(const QString& value);
    void SetAsDateTime(const QDateTime& value);
    int AsInteger() const;
    double AsFloat() const;
    QString AsString() const;
    QDateTime AsDateTime() const;

private:
    QString FName;
    TFieldType FDataType;
    QVariant FValue;
};

class TParams {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TParam* operator[](int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
    TParam* Items(int index) const { return (*this)[index]; }
    // Letter case ignored; FindParam gives nullptr and ParamByName raises EDatabaseError
    // "Parameter 'name' not found" when there is no such parameter.
    TParam* FindParam(QStringView name) const;
    TParam* FindParam(const QString& name) const { return FindParam(QStringView(name)); }
    TParam* ParamByName(QStringView name) const;
    TParam* ParamByName(const QString& name) const { return ParamByName(QStringView(name)); }
    TParam* CreateParam(TFieldType dataType, const QString& name);
    void Clear() { FItems.clear(); }

    // Makes the list the parameters of a statement: one per distinct colon-name, in the order of
    // first appearance. A parameter whose name remains keeps its object, type and value; the others
    // go, and new names get untyped, null parameters.
    void ParseSQL(QStringView sql);
    // The colon-names of a statement, each once (letter case ignored), in order of first
    // appearance: ":NAME" outside quoted text ('...' or "..."), not "::" (a type cast).
    static QStringList NamesOf(QStringView sql);

    auto begin() const { return FItems.cbegin(); }
    auto end() const { return FItems.cend(); }

private:
    std::vector<std::unique_ptr<TParam>> FItems;
};
