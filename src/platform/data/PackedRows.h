#pragma once
// The rows of a record store, kept column by column in typed arrays: a register row of ten columns
// costs about as much as its values (a QVariant per cell cost 32 bytes before its value, and a row
// vector's own header and allocation on top). A column holds integers, numbers, date-times or
// texts when every value of it has that type, and QVariants otherwise (it becomes one the first time
// a value of another type is written to it). Nulls are a bit per cell. Texts equal to one of the few
// last distinct texts of their column share its storage (codes, users, states repeat).
//
// Values go in and come out as QVariants, exactly as given: a null cell is QVariant().
#include "data/DataTypes.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <array>
#include <vector>

class TPackedRows {
public:
    void Load(std::vector<TRowData> rows);
    void Clear() { Load({}); }
    size_t size() const { return FRows; }
    bool empty() const { return FRows == 0; }
    size_t Width() const { return FColumns.size(); }

    QVariant Value(size_t row, size_t column) const { return FColumns[column].Get(row); }
    TRowData Row(size_t row) const;
    void Insert(size_t row, const TRowData& values);
    void Erase(size_t row);
    void Set(size_t row, const TRowData& values);
    // Keeps the rows for which keep[row] is true, in their order.
    void Keep(const std::vector<bool>& keep);

    // Bytes the arrays hold for the rows (not counting texts' own storage), for the benchmarks.
    size_t ArrayBytes() const;

private:
    class TColumn {
    public:
        enum class TKind { Empty, Int, Double, DateTime, String, Variant };
        TKind Kind = TKind::Empty;

        static TKind KindOf(const QVariant& value);
        void Reserve(size_t rows);
        QVariant Get(size_t row) const;
        void Append(QVariant value);
        void Insert(size_t row, QVariant value);
        void Erase(size_t row);
        void Set(size_t row, QVariant value);
        void Keep(const std::vector<bool>& keep, size_t kept);
        size_t ArrayBytes() const;

    private:
        bool Fits(const QVariant& value) const;
        void Become(TKind kind);
        void BecomeVariant();
        QString Shared(QString text);
        size_t Size() const;

        std::vector<bool> FNull; // typed kinds: the null cells
        std::vector<qint32> FInts;
        std::vector<double> FDoubles;
        std::vector<QDateTime> FDates;
        std::vector<QString> FTexts;
        std::vector<QVariant> FVariants;
        std::array<QString, 4> FRecent; // the last distinct texts written, shared by equal ones
        size_t FNextRecent = 0;
    };

    std::vector<TColumn> FColumns;
    size_t FRows = 0;
};
