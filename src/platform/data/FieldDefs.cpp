/*
 * Appends field and index definitions to vectors and finds them by a linear scan that ignores
 * letter case, so of two entries with the same name the earlier one is found.
 */
#include "data/FieldDefs.h"

TFieldDefData& TFieldDefs::Add(const QString& name, TFieldType dataType, int size, bool required) {
    TFieldDefData def;
    def.Name = name;
    def.DataType = dataType;
    def.Size = size;
    def.Required = required;
    FItems.push_back(std::move(def));
    // The reference points into the vector: a later Add may reallocate and leave it dangling, so
    // finish filling one definition before adding the next.
    return FItems.back();
}

int TFieldDefs::IndexOf(QStringView name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (name.compare(FItems[i].Name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

const TFieldDefData* TFieldDefs::Find(QStringView name) const {
    const int index = IndexOf(name);
    return index < 0 ? nullptr : &FItems[static_cast<size_t>(index)];
}

TIndexDef& TIndexDefs::Add(const QString& name, const QString& fields, TIndexOptions options) {
    FItems.push_back(TIndexDef{name, fields, options});
    return FItems.back();
}

const TIndexDef* TIndexDefs::Find(QStringView name) const {
    for (const TIndexDef& def : FItems)
        if (name.compare(def.Name, Qt::CaseInsensitive) == 0)
            return &def;
    return nullptr;
}
