/*
 * Gives each test three open rows of a number, a name and a date, already linked to a data source,
 * so a control needs only Src to show them. The second row has a null date, for tests of empty
 * cells.
 */
#pragma once
// A small in-memory dataset on a data source, as the toolkit tests bind controls to.
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"

#include <gtest/gtest.h>

class TPeopleData : public ::testing::Test {
protected:
    void SetUp() override {
        Ds.SetData({{"COD_EMPL", TFieldType::ftInteger}, {"NOM_EMPL", TFieldType::ftString, 20},
                    {"FEC_EXPE", TFieldType::ftDateTime}},
                   {{1, "ANA", QDateTime(QDate(2020, 1, 15), QTime(0, 0))},
                    {2, "LUIS", QVariant()},
                    {3, "EVA", QDateTime(QDate(2021, 6, 30), QTime(0, 0))}});
        Ds.Open();
        Ds.FieldByName(QStringLiteral("COD_EMPL"))->SetDisplayLabel("Identificación");
        Ds.FieldByName(QStringLiteral("NOM_EMPL"))->SetDisplayLabel("Nombres");
        Ds.FieldByName(QStringLiteral("FEC_EXPE"))->SetDisplayLabel("Fecha Expedición");
        Src.SetDataSet(&Ds);
    }
    TField* F(const char* name) { return Ds.FieldByName(QString::fromLatin1(name)); }

    // Declared before Src, so it is destroyed after the data source that points to it.
    TDataSet Ds;
    TDataSource Src;
};
