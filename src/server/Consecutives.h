#pragma once
// One generated consecutive, one register row. A certificate option whose type generates its
// numbers in sequence (NM_TIPCE.SEC_CERT = 'S') gives each number of a company and option to one
// row of NM_CONBP only. Two clerks who drew the same proposal at the same time both post it; the
// apply's transaction holds the write lock, so the check below sees the first one's row and
// refuses the second with the number taken and the next free one.
//
// The database enforces the same where it can: NM_COGEN (GeneratedConsecutiveDdl) holds, for each
// generated (company, option, consecutive), the one row that has it, and its primary key is the
// unique index over those three columns. Triggers on NM_CONBP keep it up to date. Rows stored with
// a repeated number before it existed keep their numbers: the table is filled from the register
// once, the first row of each number in storage order taking it, so the later repeats stay as they
// are (and can be edited) but no new row may take a number held by a registered one.
// scripts/consecutivos lists the repeats left over and the gaps of each series.
#include "Storage.h"

namespace knmconbp {

// The register row as the apply is about to store it.
struct TRegisterNumber {
    QVariant Company; // COD_EMPR
    QVariant Option;  // OPC_CERT
    QVariant Number;  // RMT_BOPE
    // The key the row had when fetched (a modification); all null for an insert.
    QVariant OldCompany, OldEmployee, OldContract, OldOption;
    QVariant OldNumber;
    bool Insert = true;
};

// Raises EDatabaseError, in the clerk's language, when the row would repeat a generated
// consecutive of its company and option that another row holds.
void CheckGeneratedConsecutive(IDatabase& db, const TRegisterNumber& row);

// NM_COGEN, its triggers on NM_CONBP, and the statement that fills it from the register, in the
// engine's spelling.
QStringList GeneratedConsecutiveDdl(TEngine engine = TEngine::Sqlite);

} // namespace knmconbp
