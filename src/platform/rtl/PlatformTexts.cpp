/*
 * Looks up the platform's English texts in a Spanish table through Qt's translation system. KTr
 * asks the application object, which asks the installed translators; TPlatformTranslator answers
 * from a hash filled once from PlatformTexts(). The English text itself is the key, so the
 * argument of KTr and the table entry must agree byte for byte. Where no translator answers, the
 * English text is shown.
 */
#include "PlatformTexts.h"

#include <QCoreApplication>
#include <QHash>
#include <vector>

namespace {

class TPlatformTranslator : public QTranslator {
public:
    // Copies the whole table when the translator is built, so a lookup later needs no conversion
    // from UTF-8. The hash is not changed afterwards.
    TPlatformTranslator() {
        for (const TPlatformText& t : PlatformTexts())
            FSpanish.insert(QByteArray(t.Source), QString::fromUtf8(t.Spanish));
    }
    // The base class answers from loaded translation files, of which there are none here, and
    // would report this translator as empty; Qt asks this when a translator is installed.
    bool isEmpty() const override { return FSpanish.isEmpty(); }
    // The disambiguation and the plural count are ignored: an entry has one form whatever number
    // goes into its markers.
    QString translate(const char* context, const char* sourceText, const char* = nullptr,
                      int = -1) const override {
        // A null QString tells Qt that this translator has no answer, so it goes on to the next
        // one. Texts of other contexts, such as Qt's own, pass through this way.
        if (qstrcmp(context, kPlatformTextContext) != 0 || sourceText == nullptr)
            return {};
        // An unknown source gives a default QString, which is null too, so Qt ends up with the
        // English text.
        return FSpanish.value(QByteArray(sourceText));
    }

private:
    QHash<QByteArray, QString> FSpanish;
};

} // namespace

// The text comes back with its markers unfilled; callers apply arg() afterwards. Filling them
// first would make a key that the table does not hold.
QString KTr(const char* source) {
    return QCoreApplication::translate(kPlatformTextContext, source);
}

// Qt does not take ownership of an installed translator, so the caller has to keep the returned
// pointer alive as long as it is installed.
std::unique_ptr<QTranslator> PlatformTranslator() {
    return std::make_unique<TPlatformTranslator>();
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. An entry may place its numbered markers in another order than the English, but
// needs the same numbers.
const std::vector<TPlatformText>& PlatformTexts() {
    static const std::vector<TPlatformText> texts = {
        {"'%1' is not a valid integer value", "'%1' no es un valor entero válido"},
        {"'%1' is not a valid floating point value", "'%1' no es un número válido"},
        {"'%1' is not a valid date and time", "'%1' no es una fecha y hora válida"},
        {"%1 is not a valid value for field '%2'. The allowed range is %3 to %4",
         "%1 no es un valor válido para '%2'. Los valores permitidos van de %3 a %4"},
        {"Could not convert variant of type (%1) into type (%2)",
         "No se pudo convertir un valor de tipo (%1) al tipo (%2)"},
        {"Field '%1' must have a value", "Falta el valor de '%1'"},
        {"Field '%1' not found", "No existe el campo '%1'"},
        {"Field '%1' cannot be modified", "El campo '%1' no se puede modificar"},
        {"Parameter '%1' not found", "No existe el parámetro '%1'"},
        {"Cannot perform this operation on an open dataset",
         "No se puede hacer esta operación con los datos abiertos"},
        {"Cannot perform this operation on a closed dataset",
         "No se puede hacer esta operación con los datos cerrados"},
        {"Cannot perform this operation on an empty dataset",
         "No se puede hacer esta operación sin registros"},
        {"Must apply updates before refreshing data",
         "Hay cambios sin grabar: grábelos o descártelos antes de refrescar los datos"},
        {"List index out of bounds (%1)", "Índice de lista fuera de los límites (%1)"},
        {"The server refused the changes", "El servidor no aceptó los cambios"},
        {"A row with %1 already exists", "Ya existe un registro con %1"},
        {"Another user changed or deleted the row %1 after it was read; Cancel shows what is stored now",
         "Otro usuario cambió o borró el registro %1 después de que usted lo leyó; Cancelar muestra lo que "
         "está "
         "guardado ahora"},
        {"The server refused the row %1: %2", "El servidor no aceptó el registro %1: %2"},
        {"The application server at %1 cannot be reached (it may be stopped or restarting). "
         "Nothing was sent; unsaved changes are kept: try again when it is back.",
         "No se puede llegar al servidor de aplicación en %1 (puede estar detenido o reiniciándose). No se "
         "envió "
         "nada; los cambios sin grabar se conservan: intente de nuevo cuando vuelva."},
        {"The connection to the application server at %1 was lost before it answered. "
         "Unsaved changes are kept: read the data again to see what was stored, then try again.",
         "Se perdió la conexión con el servidor de aplicación en %1 antes de que respondiera. Los cambios "
         "sin grabar "
         "se conservan: lea de nuevo los datos para ver qué quedó guardado y vuelva a intentarlo."},
        {"The secure connection to the application server at %1 failed: its certificate is not "
         "trusted or does not name it (%2)",
         "Falló la conexión segura con el servidor de aplicación en %1: su certificado no es de confianza o "
         "no lo "
         "nombra (%2)"},
        {"The request to the application server at %1 failed: %2",
         "Falló la petición al servidor de aplicación en %1: %2"},
        {"The connection to the application server was lost: %1",
         "Se perdió la conexión con el servidor de aplicación: %1"},
    };
    return texts;
}
