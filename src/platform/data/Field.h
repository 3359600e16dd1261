#pragma once
// Field objects: the typed view of one column (or one calculated value) of a dataset's current row.
//
// A field belongs to its dataset: it is created with the dataset as owner (`new
// TIntegerField(dataset)`), joins the end of the dataset's field list and is freed with it.
// Fields created before the dataset opens are persistent: on open they bind to the columns of the
// same name, letter case ignored. Calculated fields (FieldKind fkCalculated) have no column; the
// dataset empties them before each OnCalcFields and the handler fills them.
//
// Writing a value: the dataset must be in edit or insert state (calculated fields may also be
// written while OnCalcFields runs). The value is converted to the field's type, OnValidate runs
// while the field reads as the value being entered, then the value is stored, calculated fields
// are recalculated, the controls are told and OnChange runs. An exception in OnValidate refuses the
// value: the row stays as it was.
#include "data/DataTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

class TDataSet;

class TField : public QObject {
    Q_OBJECT
public:
    explicit TField(TDataSet* dataSet);
    ~TField() override;

    TDataSet* DataSet() const { return FDataSet; }
    int Tag = 0;

    // The column this field binds to, or the name of a calculated field.
    const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& name);
    // The caption controls show; FieldName when none was set.
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const QString& label) { FDisplayLabel = label; }
    // Characters a control shows; by default the size of a text field, a width per type otherwise.
    int DisplayWidth() const;
    void SetDisplayWidth(int width) { FDisplayWidth = width; }
    // Characters of a text field (0: no limit); 0 for other types.
    int Size() const { return FSize; }
    void SetSize(int size) { FSize = size; }
    // Position in the dataset's field list.
    int Index() const;
    void SetIndex(int index);
    TFieldKind FieldKind() const { return FFieldKind; }
    void SetFieldKind(TFieldKind kind);
    bool IsCalculated() const { return FFieldKind == TFieldKind::fkCalculated; }
    TProviderFlags ProviderFlags() const { return FProviderFlags; }
    void SetProviderFlags(TProviderFlags flags) { FProviderFlags = flags; }
    // A required data field must have a value when its row is posted.
    bool Required() const { return FRequired; }
    void SetRequired(bool required) { FRequired = required; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible) { FVisible = visible; }
    // Where the server takes this field's value from when it is asked for rows by it: for a
    // calculated field, a column the provider relates to the row (query-by-example names it);
    // empty: the field's own column, or nothing the server knows for a calculated field.
    const QString& Origin() const { return FOrigin; }
    void SetOrigin(const QString& origin) { FOrigin = origin; }
    virtual TFieldType DataType() const { return TFieldType::ftUnknown; }
    // Position of the bound column in the dataset's rows; -1 for calculated or unbound fields.
    int FieldNo() const { return FFieldNo; }

    // Reading: the active row's value (inside OnValidate of this field, the value being entered);
    // a null value while the dataset is closed or empty.
    bool IsNull() const { return Value().isNull(); }
    QVariant Value() const;
    void SetValue(const QVariant& value);
    void Clear() { SetValue(QVariant()); }

    // Conversions. Reading null gives "", 0, 0.0 or an invalid date-time. Text that is not a number
    // or a date raises EConvertError; a value of another kind that does not convert raises
    // EVariantTypeCastError. Setting "" stores null.
    QString AsString() const;
    void SetAsString(const QString& value);
    int AsInteger() const;
    void SetAsInteger(int value) { SetValue(value); }
    double AsFloat() const;
    void SetAsFloat(double value) { SetValue(value); }
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime& value) { SetValue(value); }

    // The text for editing and for display. With OnGetText the handler fills the text, which
    // starts empty; without one it is the value formatted for this field's type.
    QString Text() const { return GetText(false); }
    QString DisplayText() const { return GetText(true); }
    // Writes text as a user typed it: through OnSetText when set, else as SetAsString.
    void SetText(const QString& text);

    // Asks the controls bound to this field's dataset to focus this field's control.
    void FocusControl();

    std::function<void(TField* sender, QString& text, bool displayText)> OnGetText;
    std::function<void(TField* sender, const QString& text)> OnSetText;
    std::function<void(TField* sender)> OnValidate;
    std::function<void(TField* sender)> OnChange;

protected:
    // The value this field stores for value (null stays null). Raises EVariantTypeCastError when
    // value does not convert to the field's type, EDatabaseError when it is out of range.
    virtual QVariant ConvertValue(const QVariant& value) const;
    // The stored value for typed text ("" gives null). Raises EConvertError for text that does
    // not read as the field's type.
    virtual QVariant ParseText(const QString& text) const;
    // The text of a non-null stored value (the default formatting of Text and DisplayText).
    virtual QString FormatValue(const QVariant& value, bool displayText) const;
    virtual int DefaultDisplayWidth() const { return 10; }

private:
    friend class TDataSet;
    QString GetText(bool displayText) const;

    TDataSet* FDataSet;
    QString FFieldName;
    QString FDisplayLabel;
    QString FOrigin;
    int FDisplayWidth = 0;
    int FSize = 0;
    TFieldKind FFieldKind = TFieldKind::fkData;
    TProviderFlags FProviderFlags = pfDefault;
    bool FRequired = false;
    bool FReadOnly = false;
    bool FVisible = true;
    int FFieldNo = -1;                   // set by the dataset on open
    int FCalcNo = -1;                    // slot of a calculated field, set by the dataset on open
    const QVariant* FEntering = nullptr; // the value being entered while OnValidate runs
};

// Text, ftString; ftFixedChar when FixedChar is set. Values longer than Size are cut to Size; a
// fixed-text value is kept at full width, padded with blanks.
class TStringField : public TField {
    Q_OBJECT
public:
    explicit TStringField(TDataSet* dataSet);
    TFieldType DataType() const override;
    bool FixedChar() const { return FFixedChar; }
    void SetFixedChar(bool fixedChar) { FFixedChar = fixedChar; }

protected:
    QVariant ConvertValue(const QVariant& value) const override;
    QVariant ParseText(const QString& text) const override;
    int DefaultDisplayWidth() const override;

private:
    bool FFixedChar = false;
};

// 16-bit integer; values outside -32768 to 32767 raise EDatabaseError.
class TSmallintField : public TField {
    Q_OBJECT
public:
    using TField::TField;
    TFieldType DataType() const override { return TFieldType::ftSmallint; }

protected:
    QVariant ConvertValue(const QVariant& value) const override;
    QVariant ParseText(const QString& text) const override;
    int DefaultDisplayWidth() const override { return 6; }
};

// 32-bit integer.
class TIntegerField : public TField {
    Q_OBJECT
public:
    using TField::TField;
    TFieldType DataType() const override { return TFieldType::ftInteger; }

protected:
    QVariant ConvertValue(const QVariant& value) const override;
    QVariant ParseText(const QString& text) const override;
    int DefaultDisplayWidth() const override { return 11; }
};

// Double; shown in the general number format (FormatFloatGeneral).
class TFloatField : public TField {
    Q_OBJECT
public:
    using TField::TField;
    TFieldType DataType() const override { return TFieldType::ftFloat; }

protected:
    QVariant ConvertValue(const QVariant& value) const override;
    QVariant ParseText(const QString& text) const override;
    QString FormatValue(const QVariant& value, bool displayText) const override;
};

// Date and time (QDateTime, local time); shown with the process's short date format, the time
// added when it is not midnight (FormatDateTimeShort). Text reads in the same format.
class TDateTimeField : public TField {
    Q_OBJECT
public:
    using TField::TField;
    TFieldType DataType() const override { return TFieldType::ftDateTime; }

protected:
    QVariant ConvertValue(const QVariant& value) const override;
    QVariant ParseText(const QString& text) const override;
    QString FormatValue(const QVariant& value, bool displayText) const override;
    int DefaultDisplayWidth() const override { return 18; }
};

// Large byte object (QByteArray). Its display text is "(BLOB)" when it holds bytes.
class TBlobField : public TField {
    Q_OBJECT
public:
    using TField::TField;
    TFieldType DataType() const override { return TFieldType::ftBlob; }
    QByteArray AsBytes() const { return Value().toByteArray(); }
    void SetAsBytes(const QByteArray& bytes) { SetValue(bytes); }

protected:
    QVariant ConvertValue(const QVariant& value) const override;
    QVariant ParseText(const QString& text) const override;
    QString FormatValue(const QVariant& value, bool displayText) const override;
};

// A column of unknown type: values kept as they come.
class TVariantField : public TField {
    Q_OBJECT
public:
    using TField::TField;
};

// The field class for a column type (what Open creates when no persistent fields exist).
TField* CreateField(TDataSet* dataSet, const TFieldDefData& def);
