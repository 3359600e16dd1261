// The network transport's message bodies: every kind of value arrives with its type and value,
// and damaged input (cut anywhere, wrong shape, trailing bytes) is refused with a message.
#include "remote/RemoteCodec.h"
#include "rtl/Variants.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// Name becomes the suffix of the test name, so it has to be unique and made of letters, digits or
// underscores.
struct TValueCase {
    const char* Name;
    QVariant Value;
};

class RemoteCodecValues : public testing::TestWithParam<TValueCase> {};

TEST_P(RemoteCodecValues, ARowValueArrivesWithItsTypeAndValue) {
    const QVariant sent = GetParam().Value;
    TDataPacket packet;
    // The column is ftUnknown, so it says nothing about the value: the type has to travel with the
    // value itself. There is one field because a row wider than its fields is refused.
    packet.Fields = {{QStringLiteral("V"), TFieldType::ftUnknown, 0, false, pfDefault}};
    packet.Rows = {{sent}};
    const auto got = RemoteCodec::Decoded<TDataPacket>(RemoteCodec::Encode(packet));
    ASSERT_EQ(got.Rows.size(), 1u);
    const QVariant& v = got.Rows[0][0];
    EXPECT_EQ(v.isValid(), sent.isValid());
    // Equality alone is too weak, since QVariant compares numbers across types: 42 arriving as
    // 42.0 would pass the last check but not this one.
    EXPECT_EQ(v.metaType(), sent.metaType()) << v.typeName();
    EXPECT_EQ(v, sent);
}

// The 123 milliseconds would be lost if date-times travelled in whole seconds; WholeSecondDateTime
// covers the value without a fraction.
const QDateTime kWithMs = QDateTime(QDate(2026, 3, 29), QTime(1, 59, 58, 123));

// Several cases sit close together on purpose: 42 and 2^40 are different integer types, and
// 80003051.0 is a whole number that must stay a double. The bytes start with a zero, so their
// length is given as 3; without it the array would end before its first byte and be empty.
// EmptyText checks type and equality, which do not tell a null text from an empty one.
INSTANTIATE_TEST_SUITE_P(
    Values, RemoteCodecValues,
    testing::Values(TValueCase{"Unassigned", QVariant()}, TValueCase{"Null", Null()},
                    TValueCase{"True", true}, TValueCase{"Int", 42}, TValueCase{"NegativeInt", -7},
                    TValueCase{"LongLong", qlonglong(1) << 40}, TValueCase{"Double", 80003051.0},
                    TValueCase{"Fraction", 12.5}, TValueCase{"EmptyText", QString()},
                    TValueCase{"TextWithAccents", QStringLiteral("Ñandú \"cita\", coma")},
                    TValueCase{"PaddedText", QStringLiteral("BP        ")},
                    TValueCase{"Bytes", QByteArray("\x00\x01\xff", 3)},
                    TValueCase{"DateTimeWithMilliseconds", kWithMs},
                    TValueCase{"WholeSecondDateTime", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))},
                    TValueCase{"Date", QDate(2026, 12, 24)},
                    TValueCase{"List", QVariant(QVariantList{1, QStringLiteral("a"), QVariant()})},
                    TValueCase{"VariantArrayLowBound1", VarArrayCreate(1, 3)}),
    [](const testing::TestParamInfo<TValueCase>& info) { return std::string(info.param.Name); });

// One request with a row of each update kind, used both for the round trip and as the message that
// gets cut.
TApplyRequest SampleApply() {
    TApplyRequest r;
    r.ProviderName = QStringLiteral("DtsPNmConbp");
    r.Company = 2;
    r.MaxErrors = -1;
    r.Delta.Fields = {{QStringLiteral("COD_EMPR"), TFieldType::ftSmallint, 0, true, pfDefault | pfInKey},
                      {QStringLiteral("OPC_CERT"), TFieldType::ftFixedChar, 2, true, pfDefault}};
    // The values are old, then new. A change carries both sides (BP becomes PE), an insert has an
    // empty old side and a delete an empty new one; a side that is filled has one value per field.
    r.Delta.Rows = {{TUpdateKind::ukModify, {2, QStringLiteral("BP")}, {2, QStringLiteral("PE")}},
                    {TUpdateKind::ukInsert, {}, {2, QStringLiteral("BP")}},
                    {TUpdateKind::ukDelete, {2, QStringLiteral("BP")}, {}}};
    return r;
}

TEST(RemoteCodec, AnApplyRequestArrivesWhole) {
    const TApplyRequest sent = SampleApply();
    const auto got = RemoteCodec::Decoded<TApplyRequest>(RemoteCodec::Encode(sent));
    EXPECT_EQ(got.ProviderName, sent.ProviderName);
    EXPECT_EQ(got.Company, 2);
    EXPECT_EQ(got.MaxErrors, -1);
    ASSERT_EQ(got.Delta.Fields.size(), 2u);
    // The first field carries two flags joined together, so this fails if just one of them
    // survives.
    EXPECT_EQ(got.Delta.Fields[0].ProviderFlags, sent.Delta.Fields[0].ProviderFlags);
    EXPECT_EQ(got.Delta.Fields[1].Size, 2);
    ASSERT_EQ(got.Delta.Rows.size(), 3u);
    // The ASSERT above stops the test unless three rows arrived, so the index is in range. An
    // empty side must come back empty, not as two nulls.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got.Delta.Rows[i].UpdateKind, sent.Delta.Rows[i].UpdateKind);
        EXPECT_EQ(got.Delta.Rows[i].OldValues, sent.Delta.Rows[i].OldValues);
        EXPECT_EQ(got.Delta.Rows[i].NewValues, sent.Delta.Rows[i].NewValues);
    }
}

TEST(RemoteCodec, ARecordsRequestArrivesWithItsCriteria) {
    TRecordsRequest sent;
    sent.ProviderName = "DtsPNmConbp";
    sent.Company = 1;
    // A text with an accent, a double and a date-time: the values of criteria must keep their
    // types as those of rows do.
    sent.Criteria = {{"APE_EMPL", QString::fromUtf8("gómez")},
                     {"RMT_BOPE", 105.0},
                     {"FEC_EXPE", QDateTime(QDate(2026, 2, 3), QTime(0, 0))}};
    const auto got = RemoteCodec::Decoded<TRecordsRequest>(RemoteCodec::Encode(sent));
    ASSERT_EQ(got.Criteria.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got.Criteria[i].Column, sent.Criteria[i].Column);
        EXPECT_EQ(got.Criteria[i].Value, sent.Criteria[i].Value);
    }
}

TEST(RemoteCodec, ARefusedRowArrivesWithWhyAndWhichColumn) {
    TApplyResult sent;
    sent.ErrorCount = 2;
    // The two errors differ in every member, and the second names no column. Row index 3 with two
    // errors shows that the index is that of the refused row, not the error's place in this list.
    sent.Errors = {{0, "missing", TUpdateErrorKind::Required, "COD_EMPL"},
                   {3, "taken", TUpdateErrorKind::KeyViolation, ""}};
    const auto got = RemoteCodec::Decoded<TApplyResult>(RemoteCodec::Encode(sent));
    ASSERT_EQ(got.Errors.size(), 2u);
    EXPECT_EQ(got.Errors[0].Kind, TUpdateErrorKind::Required);
    EXPECT_EQ(got.Errors[0].Column, "COD_EMPL");
    EXPECT_EQ(got.Errors[1].RowIndex, 3);
    EXPECT_EQ(got.Errors[1].Kind, TUpdateErrorKind::KeyViolation);
}

TEST(RemoteCodec, AMessageCutAnywhereIsRefusedNotMisread) {
    const QByteArray whole = RemoteCodec::Encode(SampleApply());
    // Starts at 0, the empty message, and stops one byte short of the whole. Each prefix must end
    // in ERemoteFormatError; another exception class would fail the test too.
    for (qsizetype n = 0; n < whole.size(); ++n)
        EXPECT_THROW(RemoteCodec::Decoded<TApplyRequest>(whole.left(n)), ERemoteFormatError)
            << "cut at " << n;
    // A complete request followed by one more byte: reading a valid value is not enough, the input
    // must also end there.
    EXPECT_THROW(RemoteCodec::Decoded<TApplyRequest>(whole + '\0'), ERemoteFormatError) << "trailing byte";
}

TEST(RemoteCodec, ValuesOfTheWrongShapeAreRefused) {
    // A login where an apply is expected, a list of numbers, and a field type beyond the known ones.
    EXPECT_THROW(RemoteCodec::Decoded<TApplyRequest>(RemoteCodec::Encode(TLoginRequest{})),
                 ERemoteFormatError);
    EXPECT_THROW(RemoteCodec::Decoded<TLoginRequest>(RemoteCodec::Encode(QVariantList{1, 2})),
                 ERemoteFormatError);
    TDataPacket packet;
    packet.Fields = {{QStringLiteral("V"), TFieldType(99), 0, false, pfDefault}};
    EXPECT_THROW(RemoteCodec::Decoded<TDataPacket>(RemoteCodec::Encode(packet)), ERemoteFormatError);
    // The field type is made valid again, so that the width of the row, two values for one field,
    // is the only thing wrong in the second packet.
    packet.Fields = {{QStringLiteral("V"), TFieldType::ftInteger, 0, false, pfDefault}};
    packet.Rows = {{1, 2}};
    EXPECT_THROW(RemoteCodec::Decoded<TDataPacket>(RemoteCodec::Encode(packet)), ERemoteFormatError)
        << "row wider than its fields";
}

TEST(RemoteCodec, DeeplyNestedValuesAreRefusedBothWays) {
    QVariant deep = 1;
    for (int i = 0; i < 40; ++i)
        deep = QVariantList{deep};
    // Encoding has its own depth check, so a sender fails at once instead of sending a message
    // that the other side would refuse.
    EXPECT_THROW(RemoteCodec::Encode(QVariantList{deep}), ERemoteFormatError);
    // The same nesting written by hand: 40 one-item arrays around an integer.
    QByteArray bytes(1, char(0x81));
    bytes += QByteArray(40, char(0x81)) + char(0x01);
    EXPECT_THROW(RemoteCodec::Decoded<QVariantList>(bytes), ERemoteFormatError);
}

} // namespace

namespace {

TEST(RemoteCodec, IntegersBeyondSixtyFourBitsAreRefused) {
    // [text, [integer]] as a method call: -2^63 is the smallest accepted, -2^63-1 and -2^64 are not.
    const QByteArray head = QByteArray::fromHex("826178"
                                                "81");
    // Appends one integer to the fixed head. In CBOR the byte 3b starts a negative integer with
    // eight bytes n, which means -1 - n: 7fffffffffffffff gives -1 - (2^63 - 1) = -2^63, and one
    // more no longer fits a qint64.
    const auto call = [&](const char* hex) {
        return RemoteCodec::Decoded<TCallRequest>(head + QByteArray::fromHex(hex));
    };
    // value(0) gives an invalid QVariant if no argument arrived, which reads as 0 and fails the
    // comparison instead of stopping the program.
    EXPECT_EQ(call("3b7fffffffffffffff").Args.value(0).toLongLong(), std::numeric_limits<qint64>::min());
    EXPECT_THROW(call("3b8000000000000000"), ERemoteFormatError);
    EXPECT_THROW(call("3bffffffffffffffff"), ERemoteFormatError);
    // The byte 1b starts a positive integer: this is 2^64 - 1, above the qint64 maximum of 2^63 -
    // 1.
    EXPECT_THROW(call("1bffffffffffffffff"), ERemoteFormatError);
}

} // namespace
