#pragma once
// Field definitions (the columns a dataset holds) and index definitions (named orders a dataset
// declares; declared, not necessarily selected).
#include "data/DataTypes.h"

#include <QString>
#include <QStringView>
#include <vector>

class TFieldDefs {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    const TFieldDefData& operator[](int index) const { return FItems.at(static_cast<size_t>(index)); }
    TFieldDefData& operator[](int index) { return FItems.at(static_cast<size_t>(index)); }
    TFieldDefData& Add(const QString& name, TFieldType dataType, int size = 0, bool required = false);
    void Clear() { FItems.clear(); }
    // Position of the definition named name (letter case ignored), or -1.
    int IndexOf(QStringView name) const;
    int IndexOf(const QString& name) const { return IndexOf(QStringView(name)); }
    const TFieldDefData* Find(QStringView name) const;
    const TFieldDefData* Find(const QString& name) const { return Find(QStringView(name)); }

    const std::vector<TFieldDefData>& Items() const { return FItems; }
    void Assign(std::vector<TFieldDefData> items) { FItems = std::move(items); }
    auto begin() const { return FItems.cbegin(); }
    auto end() const { return FItems.cend(); }

private:
    std::vector<TFieldDefData> FItems;
};

struct TIndexDef {
    QString Name;
    QString Fields; // "A;B;C"
    TIndexOptions Options = 0;
};

class TIndexDefs {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    const TIndexDef& operator[](int index) const { return FItems.at(static_cast<size_t>(index)); }
    TIndexDef& Add(const QString& name, const QString& fields, TIndexOptions options = 0);
    void Clear() { FItems.clear(); }
    // The definition named name (letter case ignored), or nullptr.
    const TIndexDef* Find(QStringView name) const;
    const TIndexDef* Find(const QString& name) const { return Find(QStringView(name)); }
    auto begin() const { return FItems.cbegin(); }
    auto end() const { return FItems.cend(); }

private:
    std::vector<TIndexDef> FItems;
};
