/*
 * Parses a JSON report layout into a TReportTemplate and checks it on the way, so the renderer
 * gets either a complete template or an exception. Control runs from the load functions into
 * TTemplateReader::Read, which handles the page, then the variables, then the bands; each band
 * reads its objects and each object its style. The typed getters treat a missing key as "use the
 * default" and a value of the wrong type as an error. The first error ends the load, with a
 * message that carries the source and the path of the element at fault. The finished template is
 * then searched through the two FindBand overloads.
 */
#include "ReportTemplate.h"

#include "rtl/SysUtils.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

class TTemplateReader {
public:
    explicit TTemplateReader(QString source) : FSource(std::move(source)) {}

    // Never returns, and the callers count on that: they go on to use the value they have just
    // checked without an else. Both parts go into one arg() call, so a "%2" inside a file name is
    // not mistaken for a placeholder. A typical result is: Plantilla de reporte ventas.json:
    // MasterData1.Memo1: falta "kind".
    [[noreturn]] void Fail(const QString& what) const {
        throw Exception(QStringLiteral("Plantilla de reporte %1: %2").arg(FSource, what));
    }

    // Only an absent key yields the fallback; an explicit JSON null is not a number and fails.
    // Zero passes, so a caller that needs a positive value has to test for it, as Style does with
    // the font size.
    double Number(const QJsonObject& o, const char* key, double fallback, const QString& owner) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isDouble() || v.toDouble() < 0)
            Fail(QStringLiteral("%1: \"%2\" debe ser un número no negativo").arg(owner, QLatin1String(key)));
        return v.toDouble();
    }

    // The required flag covers absence only: a key present with an empty string satisfies it and
    // returns the empty text.
    QString Text(const QJsonObject& o, const char* key, const QString& owner, bool required = false) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) {
            if (required)
                Fail(QStringLiteral("%1: falta \"%2\"").arg(owner, QLatin1String(key)));
            return {};
        }
        if (!v.isString())
            Fail(QStringLiteral("%1: \"%2\" debe ser un texto").arg(owner, QLatin1String(key)));
        return v.toString();
    }

    // Accepts JSON booleans alone; 1 or "true" in quotes is an error, not a conversion.
    bool Flag(const QJsonObject& o, const char* key, bool fallback, const QString& owner) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isBool())
            Fail(QStringLiteral("%1: \"%2\" debe ser true o false").arg(owner, QLatin1String(key)));
        return v.toBool();
    }

    // An empty colour text counts as absent and gives the fallback, which may itself be an invalid
    // colour: that is how a missing "fill" comes out transparent.
    QColor Color(const QJsonObject& o, const char* key, QColor fallback, const QString& owner) const {
        const QString text = Text(o, key, owner);
        if (text.isEmpty())
            return fallback;
        const QColor c = ParseReportColor(text);
        if (!c.isValid())
            Fail(QStringLiteral("%1: color desconocido \"%2\"").arg(owner, text));
        return c;
    }

    // Starts from the defaults of TObjectStyle and overwrites what the template sets, so changing
    // a default there changes every template that leaves the key out.
    TObjectStyle Style(const QJsonObject& o, const QString& owner) const {
        TObjectStyle s;
        if (const QString font = Text(o, "font", owner); !font.isEmpty())
            s.FontName = font;
        s.FontSize = Number(o, "size", s.FontSize, owner);
        if (s.FontSize <= 0)
            Fail(owner + QStringLiteral(": el tamaño de la fuente debe ser mayor que cero"));
        s.Bold = Flag(o, "bold", false, owner);
        s.Italic = Flag(o, "italic", false, owner);
        s.Underline = Flag(o, "underline", false, owner);
        s.Color = Color(o, "color", Qt::black, owner);
        s.Fill = Color(o, "fill", QColor(), owner);
        s.WordWrap = Flag(o, "wrap", true, owner);
        s.HtmlTags = Flag(o, "htmlTags", false, owner);
        s.LineWidth = Number(o, "lineWidth", s.LineWidth, owner);
        // The default is already Left, so "left" and an absent key need no assignment; other words
        // are refused instead of falling back.
        const QString h = Text(o, "halign", owner);
        if (h == u"center")
            s.HAlign = THAlign::Center;
        else if (h == u"right")
            s.HAlign = THAlign::Right;
        else if (!h.isEmpty() && h != u"left")
            Fail(QStringLiteral("%1: halign \"%2\" (left, center, right)").arg(owner, h));
        const QString v = Text(o, "valign", owner);
        if (v == u"center")
            s.VAlign = TVAlign::Center;
        else if (v == u"bottom")
            s.VAlign = TVAlign::Bottom;
        else if (!v.isEmpty() && v != u"top")
            Fail(QStringLiteral("%1: valign \"%2\" (top, center, bottom)").arg(owner, v));
        const QJsonValue m = o.value(QLatin1String("margins"));
        if (!m.isUndefined()) {
            const QJsonArray a = m.toArray();
            // null keeps the engine's own margin on that axis
            const auto ok = [](const QJsonValue& x) {
                return x.isNull() || (x.isDouble() && x.toDouble() >= 0);
            };
            // The size test must come before the element tests, because indexing past the end of
            // the array is not allowed. With [null, 1] the horizontal margin stays at 0.5 mm and
            // the vertical one becomes 1 mm.
            if (!m.isArray() || a.size() != 2 || !ok(a[0]) || !ok(a[1]))
                Fail(owner + QStringLiteral(": \"margins\" debe ser [izquierda-derecha, arriba-abajo]"));
            s.MarginX = a[0].isNull() ? s.MarginX : a[0].toDouble();
            s.MarginY = a[1].isNull() ? s.MarginY : a[1].toDouble();
        }
        return s;
    }

    // The name is read first because later messages need it: until it is known an error can only
    // cite the band, afterwards it cites "Band.Object".
    TReportObject Object(const QJsonObject& o, const QString& band) const {
        TReportObject r;
        r.Name = Text(o, "name", band + QStringLiteral(": objeto"), true);
        const QString owner = band + u'.' + r.Name;
        const QString kind = Text(o, "kind", owner, true);
        if (kind == u"text")
            r.Kind = TObjectKind::Text;
        else if (kind == u"picture")
            r.Kind = TObjectKind::Picture;
        else if (kind == u"rect")
            r.Kind = TObjectKind::Rect;
        else if (kind == u"line")
            r.Kind = TObjectKind::Line;
        else
            Fail(QStringLiteral("%1: clase de objeto \"%2\" (text, picture, rect, line)").arg(owner, kind));
        r.Bounds = QRectF(Number(o, "left", 0, owner), Number(o, "top", 0, owner),
                          Number(o, "width", 0, owner), Number(o, "height", 0, owner));
        r.Text = Text(o, "text", owner);
        r.Field = Text(o, "field", owner);
        // A picture has no text to fall back on, so its field is mandatory. Only the dot is
        // checked here; whether the dataset and the field exist is not known at load time.
        if (r.Kind == TObjectKind::Picture && !r.Field.contains(u'.'))
            Fail(owner + QStringLiteral(": una imagen necesita \"field\": \"Dataset.CAMPO\""));
        r.Stretch = Flag(o, "stretch", false, owner);
        r.Style = Style(o, owner);
        return r;
    }

    TReportBand Band(const QJsonObject& o) const {
        TReportBand b;
        b.Name = Text(o, "name", QStringLiteral("banda"), true);
        const QString kind = Text(o, "kind", b.Name, true);
        if (kind == u"PageHeader")
            b.Kind = TBandKind::PageHeader;
        else if (kind == u"MasterData")
            b.Kind = TBandKind::MasterData;
        else if (kind == u"ReportSummary")
            b.Kind = TBandKind::ReportSummary;
        else if (kind == u"PageFooter")
            b.Kind = TBandKind::PageFooter;
        else
            Fail(QStringLiteral("%1: clase de banda \"%2\"").arg(b.Name, kind));
        b.Height = Number(o, "height", 0, b.Name);
        b.Stretch = Flag(o, "stretch", false, b.Name);
        // Must follow the choice of Kind, since the dataset is required for master data and
        // optional for the other bands.
        b.DataSet = Text(o, "dataset", b.Name, b.Kind == TBandKind::MasterData);
        for (const QJsonValue& v : o.value(QLatin1String("objects")).toArray()) {
            if (!v.isObject())
                Fail(b.Name + QStringLiteral(": cada objeto debe ser un objeto JSON"));
            b.Objects.push_back(Object(v.toObject(), b.Name));
        }
        return b;
    }

    // Builds the template in a local object, so an exception halfway leaves the caller with
    // nothing partly filled.
    TReportTemplate Read(const QByteArray& json) const {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
        if (error.error != QJsonParseError::NoError)
            Fail(QStringLiteral("JSON inválido en la posición %1: %2")
                     .arg(error.offset)
                     .arg(error.errorString()));
        if (!doc.isObject())
            Fail(QStringLiteral("se esperaba un objeto JSON"));
        const QJsonObject root = doc.object();
        TReportTemplate t;
        t.Name = Text(root, "name", QStringLiteral("reporte"));
        // Without a "page" object this is empty, and the getters below then keep the defaults: 210
        // x 297 mm with margins of 10 mm.
        const QJsonObject page = root.value(QLatin1String("page")).toObject();
        const QString pageName = QStringLiteral("página");
        t.Page.Name = Text(page, "name", pageName).isEmpty() ? t.Page.Name : Text(page, "name", pageName);
        t.Page.Width = Number(page, "width", t.Page.Width, pageName);
        t.Page.Height = Number(page, "height", t.Page.Height, pageName);
        const QJsonArray m = page.value(QLatin1String("margins")).toArray();
        // Tests for the key, not for the size of the array, so that absent margins keep the
        // defaults while a list of the wrong length, or a value that is not a list, is refused.
        if (page.contains(QLatin1String("margins"))) {
            if (m.size() != 4)
                Fail(QStringLiteral("\"margins\" de la página: [izquierda, arriba, derecha, abajo]"));
            t.Page.MarginLeft = m[0].toDouble();
            t.Page.MarginTop = m[1].toDouble();
            t.Page.MarginRight = m[2].toDouble();
            t.Page.MarginBottom = m[3].toDouble();
        }
        // Checked once size and margins are both final, as either may come from the defaults. A
        // width of 210 with side margins of 120 and 100 leaves -10 mm and fails.
        if (t.Page.BandWidth() <= 0 || t.Page.Height - t.Page.MarginTop - t.Page.MarginBottom <= 0)
            Fail(QStringLiteral("los márgenes no dejan lugar en la página"));
        for (const QJsonValue& v : root.value(QLatin1String("variables")).toArray()) {
            const QJsonObject o = v.toObject();
            // The name is stored untrimmed because a leading blank marks a category; see
            // TReportVariable::IsCategory.
            t.Variables.push_back({Text(o, "name", QStringLiteral("variable"), true),
                                   Text(o, "value", QStringLiteral("variable"))});
        }
        for (const QJsonValue& v : root.value(QLatin1String("bands")).toArray()) {
            if (!v.isObject())
                Fail(QStringLiteral("cada banda debe ser un objeto JSON"));
            t.Bands.push_back(Band(v.toObject()));
        }
        // FindBand by kind returns the first match, so a second band of the same kind would never
        // be found through it. Having none of a kind is allowed.
        for (TBandKind kind : {TBandKind::PageHeader, TBandKind::MasterData, TBandKind::ReportSummary,
                               TBandKind::PageFooter}) {
            int count = 0;
            for (const TReportBand& b : t.Bands)
                count += b.Kind == kind ? 1 : 0;
            if (count > 1)
                Fail(QStringLiteral("una sola banda de cada clase"));
        }
        return t;
    }

private:
    QString FSource;
};

} // namespace

// Returns null when the template has no such band. The pointer refers into Bands and is valid only
// while that vector is alive and unchanged.
const TReportBand* TReportTemplate::FindBand(TBandKind kind) const {
    for (const TReportBand& b : Bands)
        if (b.Kind == kind)
            return &b;
    return nullptr;
}

// Ignores case, and the first match wins if two bands share a name. The result has the same
// lifetime as in the overload above.
const TReportBand* TReportTemplate::FindBand(const QString& name) const {
    for (const TReportBand& b : Bands)
        if (b.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

TReportTemplate LoadReportTemplate(const QByteArray& json, const QString& sourceName) {
    return TTemplateReader(sourceName).Read(json);
}

// The file name doubles as the source name, so parse errors point to the file.
TReportTemplate LoadReportTemplateFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("No se pudo leer la plantilla de reporte %1: %2")
                            .arg(fileName, file.errorString()));
    return LoadReportTemplate(file.readAll(), fileName);
}

// "windowtext" is not an SVG colour name, so it is handled before Qt's own parser. Unknown text
// gives an invalid QColor and no exception; the caller must test isValid().
QColor ParseReportColor(const QString& text) {
    if (text.compare(u"windowtext", Qt::CaseInsensitive) == 0)
        return Qt::black;
    return QColor::fromString(text);
}
