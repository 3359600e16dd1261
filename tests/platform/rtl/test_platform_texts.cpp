// The platform's own texts in Spanish: every entry of the table is what a translated process
// shows, with the same markers as its English source; without the translator the source shows.
#include "rtl/PlatformTexts.h"
#include "rtl/SysUtils.h"
#include "rtl/TextUtils.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Sorting lets a translation put its markers in another order: "%2 de %1" and "%1 of %2" both give
// {%1, %2}. Repeats are kept, so a marker used twice in the source must also appear twice in the
// Spanish.
QStringList Markers(const QString& text) {
    static const QRegularExpression marker(QStringLiteral("%[1-9]"));
    QStringList found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    found.sort();
    return found;
}

class PlatformTextTable : public testing::TestWithParam<TPlatformText> {};

TEST_P(PlatformTextTable, IsShownInSpanishWithTheSameMarkers) {
    const TPlatformText& t = GetParam();
    // This holds only while no earlier case has left its translator installed.
    EXPECT_EQ(KTr(t.Source), QString::fromLatin1(t.Source))
        << "untranslated before the translator is installed";
    // The local pointer keeps the translator alive while the application uses it. The checks below
    // are EXPECT, not ASSERT, so that a failed one still reaches removeTranslator and the next
    // case starts untranslated.
    const auto translator = PlatformTranslator();
    QCoreApplication::installTranslator(translator.get());
    EXPECT_EQ(KTr(t.Source), QString::fromUtf8(t.Spanish));
    EXPECT_EQ(Markers(QString::fromUtf8(t.Spanish)), Markers(QString::fromLatin1(t.Source)));
    QCoreApplication::removeTranslator(translator.get());
}

// GoogleTest needs unique names made of letters, digits and underscores. "'%1' is not a valid
// integer value" becomes IsNotAValidInteger plus the index: the marker counts among the six words
// but has no letters. The index separates texts that begin alike.
std::string CaseName(const testing::TestParamInfo<TPlatformText>& info) {
    // The English text's first words, letters only: stable and readable.
    QString name;
    for (const QString& word :
         QString::fromLatin1(info.param.Source).split(u' ', Qt::SkipEmptyParts).mid(0, 6)) {
        QString letters;
        for (const QChar c : word)
            if (c.isLetter())
                letters += c;
        if (!letters.isEmpty())
            name += letters.left(1).toUpper() + letters.mid(1);
    }
    return name.toStdString() + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Entries, PlatformTextTable, testing::ValuesIn(PlatformTexts()), CaseName);

TEST(PlatformTexts, AConversionErrorReadsInSpanishOnceTranslated) {
    const auto translator = PlatformTranslator();
    QCoreApplication::installTranslator(translator.get());
    // The error is raised and its message read while the translator is installed; catching it here
    // lets the removal below run.
    try {
        StrToInt(QStringLiteral("abc"));
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("'abc' no es un valor entero válido"));
    }
    QCoreApplication::removeTranslator(translator.get());
}

} // namespace
