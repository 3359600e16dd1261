#pragma once
// The platform's own texts (conversion errors, dataset refusals). They are written in English in
// the code and shown in the language of the process's translators: the application object installs
// Qt's own Spanish translations and PlatformTranslator(), the table of these texts in Spanish.
#include <QString>
#include <QTranslator>
#include <memory>
#include <vector>

// The text in the installed language; source is the English text, with its %1 markers.
QString KTr(const char* source);

// The translation context of the platform's texts.
inline constexpr const char* kPlatformTextContext = "KPlatform";

// A translator holding the Spanish table of the platform's texts.
std::unique_ptr<QTranslator> PlatformTranslator();

// The table itself, English source -> Spanish, for the tests that show every entry.
struct TPlatformText {
    const char* Source;
    const char* Spanish;
};
const std::vector<TPlatformText>& PlatformTexts();
