/*
 * Lays out a report: turns a template and its datasets into prepared pages, and formats single
 * values as report text. Compiling comes first; it splits the texts into segments and looks up
 * their fields, so an unknown field stops the run before a page exists. Bands are then built,
 * which evaluates their segments and measures their height, and placed below one another while FY
 * marks the next free position. Pages, object sources, images and row counts gather in one result
 * that is handed over at the end.
 */
#include "ReportRenderer.h"

#include "ReportDataSet.h"
#include "data/DataSet.h"
#include "data/Field.h"
#include "data/FormatSettings.h"
#include "rtl/SysUtils.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <memory>
#include <optional>

namespace {

enum class TSegKind { Literal, Field, Page, Date, Time, Count, Variable };

struct TSegment {
    TSegKind Kind = TSegKind::Literal;
    QString Text; // literal text, variable name or band name
    TField* Field = nullptr;
};

// Object points into the template, which therefore has to outlive the run. Source is the object's
// index in the result's Sources, and its prepared copies carry that index.
struct TCompiledObject {
    const TReportObject* Object = nullptr;
    int Source = 0;
    std::vector<TSegment> Segments;
    TField* Picture = nullptr;
    bool SingleField = false; // the text is exactly one field: its value goes along, typed
};

// A null Band stands for a band the template does not have; callers test it before they build or
// place anything.
struct TCompiledBand {
    const TReportBand* Band = nullptr;
    std::vector<TCompiledObject> Objects;
    TfrxDBDataset* Data = nullptr; // master data
    int Counter = -1;              // index into the counts
};

// Measures texts in millimetres, the same on every machine: a 1200 dpi image as the device.
class TTextMeasure {
public:
    TTextMeasure() : FDevice(1, 1, QImage::Format_Mono) {
        // 1200 dots per inch are 1200 / 0.0254 = 47244 dots per metre. The image is a single pixel
        // because it supplies just the resolution and nothing is drawn on it.
        const int dpm = qRound(1200 / 0.0254);
        FDevice.setDotsPerMeterX(dpm);
        FDevice.setDotsPerMeterY(dpm);
    }
    // Height in mm of text wrapped at width mm; nullopt when it fits on one line of that width.
    std::optional<double> WrappedHeight(const TObjectStyle& style, const QString& text, double width) {
        const QFontMetricsF& fm = Metrics(style);
        const double px = width * kPxPerMm;
        // Text with a line break skips this shortcut, since its height depends on the number of
        // lines even when its width would fit.
        if (!text.contains(u'\n') && fm.horizontalAdvance(text) <= px)
            return std::nullopt;
        // Without word wrap the text breaks at its own line breaks only. The rectangle below is
        // made very tall so that width is the one limit on the layout.
        const int flags = style.WordWrap ? int(Qt::TextWordWrap) : 0;
        return fm.boundingRect(QRectF(0, 0, px, 1e9), flags, text).height() / kPxPerMm;
    }

private:
    static constexpr double kPxPerMm = 1200 / 25.4;
    // Caches metrics by the properties that affect measuring; bold Arial at 10 points has the key
    // "Arial10b-". The returned reference survives later additions to the map, because the map
    // holds pointers to the metrics.
    const QFontMetricsF& Metrics(const TObjectStyle& s) {
        const QString key =
            s.FontName + QString::number(s.FontSize) + (s.Bold ? u'b' : u'-') + (s.Italic ? u'i' : u'-');
        auto it = FCache.find(key);
        if (it == FCache.end()) {
            QFont font(s.FontName);
            font.setPointSizeF(s.FontSize);
            font.setBold(s.Bold);
            font.setItalic(s.Italic);
            it = FCache.emplace(key, std::make_shared<QFontMetricsF>(font, &FDevice)).first;
        }
        return *it->second;
    }
    QImage FDevice;
    std::unordered_map<QString, std::shared_ptr<QFontMetricsF>> FCache;
};

QString HtmlEscaped(const QString& s) {
    return s.toHtmlEscaped();
}

class TRenderer {
public:
    TRenderer(const TReportTemplate& layout, const std::vector<TfrxDBDataset*>& dataSets,
              const TReportValueEvent& onGetValue, const QDateTime& started)
        : FLayout(layout), FDataSets(dataSets), FOnGetValue(onGetValue),
          FDate(started.date().toString(FormatSettings().ShortDateFormat)),
          FTime(started.time().toString(FormatSettings().LongTimeFormat)) {}

    TRenderResult Run() {
        // The counts come before Compile, which checks the names in COUNT against them. The list
        // must not grow afterwards, as PrintMaster keeps a pointer into it.
        for (const TReportBand& b : FLayout.Bands)
            if (b.Kind == TBandKind::MasterData)
                FResult.Counts.emplace_back(b.Name, 0);
        Compile();
        FPageTop = FLayout.Page.MarginTop;
        FPageBottom = FLayout.Page.Height - FLayout.Page.MarginBottom;
        // Known only after Compile. This height is kept free at the bottom of the pages, so it has
        // to be set before the first band is placed.
        FFooterHeight = FFooter.Band ? FFooter.Band->Height : 0;

        // The first page starts before any data is looked at, so a dataset without rows still
        // yields a page with header, summary and footer.
        StartPage();
        if (FMaster.Band)
            PrintMaster();
        if (FSummary.Band)
            PlaceBand(FSummary, 0);
        FinishPage();
        // Moves the result out, so a renderer is good for a single run.
        return std::move(FResult);
    }

private:
    TfrxDBDataset* FindData(QStringView name) const {
        for (TfrxDBDataset* d : FDataSets)
            if (d && QStringView(d->UserName).compare(name, Qt::CaseInsensitive) == 0)
                return d;
        return nullptr;
    }

    [[noreturn]] void Fail(const TReportObject& o, const QString& what) const {
        throw Exception(QStringLiteral("Reporte %1, objeto %2: %3").arg(FLayout.Name, o.Name, what));
    }

    TField* ResolveField(const TReportObject& o, QStringView data, QStringView field) const {
        TfrxDBDataset* d = FindData(data);
        if (!d)
            Fail(o, QStringLiteral("origen de datos desconocido \"%1\"").arg(data));
        TField* f = d->FindField(field.toString());
        if (!f)
            Fail(o, QStringLiteral("el origen de datos %1 no tiene el campo \"%2\"").arg(data, field));
        return f;
    }

    // "[Data."FIELD"]" and friends; anything else between brackets is a variable.
    TSegment Expression(const TReportObject& o, QStringView e) const {
        e = e.trimmed();
        if (e.compare(u"PAGE#", Qt::CaseInsensitive) == 0)
            return {TSegKind::Page, {}, nullptr};
        if (e.compare(u"DATE", Qt::CaseInsensitive) == 0)
            return {TSegKind::Date, {}, nullptr};
        if (e.compare(u"TIME", Qt::CaseInsensitive) == 0)
            return {TSegKind::Time, {}, nullptr};
        if (e.startsWith(u"COUNT(", Qt::CaseInsensitive) && e.endsWith(u')')) {
            // Cuts off the 6 characters of "COUNT(" and the closing bracket: "COUNT(Band1)" has 12
            // characters, and 5 from position 6 are "Band1".
            const QString band = e.mid(6, e.size() - 7).trimmed().toString();
            if (!Counter(band))
                Fail(o, QStringLiteral("COUNT de una banda de datos desconocida \"%1\"").arg(band));
            return {TSegKind::Count, band, nullptr};
        }
        const qsizetype dot = e.indexOf(u'.');
        // The part before the first dot must name a known dataset; otherwise the whole expression
        // is taken for a variable. An unknown field of a known dataset fails right here, while an
        // unknown variable is not noticed until Variable looks it up.
        if (dot > 0 && FindData(e.left(dot).trimmed())) {
            QStringView field = e.mid(dot + 1).trimmed();
            if (field.size() >= 2 && field.startsWith(u'"') && field.endsWith(u'"'))
                field = field.mid(1, field.size() - 2);
            return {TSegKind::Field, {}, ResolveField(o, e.left(dot).trimmed(), field)};
        }
        return {TSegKind::Variable, e.toString(), nullptr};
    }

    // Splits a text into literals and bracket expressions. "No. [PAGE#] of [Title]" gives the
    // literal "No. ", the page, the literal " of " and a variable. An empty text gives no segments
    // and evaluates to an empty string.
    std::vector<TSegment> Parse(const TReportObject& o) const {
        std::vector<TSegment> segs;
        const QString& t = o.Text;
        qsizetype i = 0;
        while (i < t.size()) {
            const qsizetype open = t.indexOf(u'[', i);
            if (open < 0) {
                segs.push_back({TSegKind::Literal, t.mid(i), nullptr});
                break;
            }
            // The closing bracket is the first one outside double quotes.
            qsizetype close = open + 1;
            bool quoted = false;
            for (; close < t.size(); ++close) {
                if (t[close] == u'"')
                    quoted = !quoted;
                else if (t[close] == u']' && !quoted)
                    break;
            }
            // An opening bracket without its closing one is an error, not literal text.
            if (close >= t.size())
                Fail(o, QStringLiteral("falta \"]\" en \"%1\"").arg(t));
            if (open > i)
                segs.push_back({TSegKind::Literal, t.mid(i, open - i), nullptr});
            segs.push_back(Expression(o, QStringView(t).mid(open + 1, close - open - 1)));
            i = close + 1;
        }
        return segs;
    }

    int* Counter(const QString& band) {
        // Returns a pointer into the result so that PrintMaster can count up in place. Names
        // compare without regard to case, and an unknown one gives nullptr.
        for (auto& [name, count] : FResult.Counts)
            if (name.compare(band, Qt::CaseInsensitive) == 0)
                return &count;
        return nullptr;
    }
    const int* Counter(const QString& band) const { return const_cast<TRenderer*>(this)->Counter(band); }

    TCompiledBand CompileBand(const TReportBand* band) {
        TCompiledBand cb;
        cb.Band = band;
        if (!band)
            return cb;
        if (band->Kind == TBandKind::MasterData) {
            cb.Data = FindData(band->DataSet);
            if (!cb.Data)
                throw Exception(QStringLiteral("Reporte %1, banda %2: origen de datos desconocido \"%3\"")
                                    .arg(FLayout.Name, band->Name, band->DataSet));
        }
        for (const TReportObject& o : band->Objects) {
            TCompiledObject co;
            co.Object = &o;
            // Taken before the push below, so it is the index that the new entry is about to get.
            co.Source = int(FResult.Pages.Sources.size());
            FResult.Pages.Sources.push_back({o.Name, band->Name, band->Kind, o.Kind, o.Style});
            if (o.Kind == TObjectKind::Text) {
                co.Segments = Parse(o);
                // A single space around the field already makes a second segment, and then no
                // typed value goes along.
                co.SingleField = co.Segments.size() == 1 && co.Segments[0].Kind == TSegKind::Field;
            } else if (o.Kind == TObjectKind::Picture) {
                const qsizetype dot = o.Field.indexOf(u'.');
                co.Picture =
                    ResolveField(o, QStringView(o.Field).left(dot), QStringView(o.Field).mid(dot + 1));
            }
            cb.Objects.push_back(std::move(co));
        }
        return cb;
    }

    void Compile() {
        // Pairs with the EndRun calls in RenderReport, which also happen when compiling throws.
        for (TfrxDBDataset* d : FDataSets)
            if (d)
                d->BeginRun();
        FHeader = CompileBand(FLayout.FindBand(TBandKind::PageHeader));
        FMaster = CompileBand(FLayout.FindBand(TBandKind::MasterData));
        FSummary = CompileBand(FLayout.FindBand(TBandKind::ReportSummary));
        FFooter = CompileBand(FLayout.FindBand(TBandKind::PageFooter));
    }

    QString Variable(const TReportObject& o, const QString& name) {
        // The event is asked first and wins over the template's variables. Leaving the value
        // invalid means it has no answer; then the template's variables are searched, passing over
        // categories, and a name found nowhere ends the run with an exception.
        QVariant value;
        if (FOnGetValue)
            FOnGetValue(name, value);
        if (value.isValid())
            return ReportValueText(value);
        for (const TReportVariable& v : FLayout.Variables)
            if (!v.IsCategory() && v.Name.compare(name, Qt::CaseInsensitive) == 0)
                return v.Value;
        Fail(o, QStringLiteral("variable o expresión desconocida \"[%1]\"").arg(name));
    }

    QString Evaluate(const TCompiledObject& co) {
        const bool html = co.Object->Style.HtmlTags;
        QString out;
        for (const TSegment& s : co.Segments) {
            QString piece;
            switch (s.Kind) {
            // Literal text comes from the template and may hold markup, so it skips the escaping
            // below. With HTML on, "<b>[Data.NAME]</b>" and the value "A<B" give "<b>A&lt;B</b>".
            case TSegKind::Literal:
                out += s.Text;
                continue;
            case TSegKind::Field:
                piece = s.Field->DisplayText();
                break;
            // StartPage adds the page before it builds the header, and FinishPage builds the
            // footer before the next page is added. In both, the number of pages is thus the
            // number of the current page, from 1.
            case TSegKind::Page:
                piece = QString::number(FResult.Pages.Count());
                break;
            case TSegKind::Date:
                piece = FDate;
                break;
            case TSegKind::Time:
                piece = FTime;
                break;
            // Compiling has checked the name, so the pointer is not null here. A page footer gets
            // the rows placed so far, the summary all of them.
            case TSegKind::Count:
                piece = QString::number(*Counter(s.Text));
                break;
            case TSegKind::Variable:
                piece = Variable(*co.Object, s.Text);
                break;
            }
            // Values are data, never markup: a "<" in a name prints as itself.
            out += html ? HtmlEscaped(piece) : piece;
        }
        return out;
    }

    // Returns the index of the field's picture in the result's Images, or -1 when the field is
    // empty or its bytes can't be decoded. Rows in sequence with the same picture share one entry.
    int ImageOf(TField* field) {
        const QByteArray bytes = field->Value().toByteArray();
        if (bytes.isEmpty())
            return -1;
        // Comparing pointers first spares a full comparison when both arrays share their data.
        // FLastBytes keeps its data alive, so its address can't be reused for other bytes.
        if (FLastImage >= 0 && (bytes.constData() == FLastBytes.constData() || bytes == FLastBytes))
            return FLastImage;
        QImage image = QImage::fromData(bytes);
        FLastBytes = bytes;
        FLastImage = image.isNull() ? -1 : int(FResult.Pages.Images.size());
        if (!image.isNull())
            FResult.Pages.Images.push_back(std::move(image));
        return FLastImage;
    }

    // The band's objects at band-relative places, and the band's height after stretching.
    double Build(TCompiledBand& cb, int row, std::vector<TPreparedObject>& out) {
        out.clear();
        const TReportBand& band = *cb.Band;
        // Example: a band 6 mm high holds an object from 1 to 5 mm. Stretched to a height of 9 mm
        // it ends at 10, and the band becomes 6 + 10 - 5 = 11 mm high, with the gap of 1 mm kept.
        double height = band.Height;
        for (const TCompiledObject& co : cb.Objects) {
            const TReportObject& o = *co.Object;
            TPreparedObject p;
            p.Source = co.Source;
            p.Row = row;
            p.Rect = o.Bounds;
            if (o.Kind == TObjectKind::Text) {
                p.Text = Evaluate(co);
                if (co.SingleField)
                    p.Value = co.Segments[0].Field->Value();
                // Stretching needs the consent of both band and object, and is left out for HTML
                // texts. The text is measured between the side margins, and the top and bottom
                // margins are added again; the designed height is the least the object gets.
                if (band.Stretch && o.Stretch && !o.Style.HtmlTags) {
                    const TObjectStyle& s = o.Style;
                    if (auto h = FMeasure.WrappedHeight(s, p.Text, o.Bounds.width() - 2 * s.MarginX))
                        p.Rect.setHeight(std::max(o.Bounds.height(), *h + 2 * s.MarginY));
                }
                // The band grows by what the object grew: the gap under it stays.
                height = std::max(height, band.Height + p.Rect.bottom() - o.Bounds.bottom());
            } else if (o.Kind == TObjectKind::Picture) {
                p.Image = ImageOf(co.Picture);
            }
            out.push_back(std::move(p));
        }
        return height;
    }

    // Turns band-relative places into page places and moves the objects to the last page. The list
    // is emptied, not freed, so the next Build can use its memory again.
    void Place(std::vector<TPreparedObject>& objects, double top) {
        TPreparedPage& page = FResult.Pages.Pages.back();
        for (TPreparedObject& p : objects) {
            p.Rect.translate(FLayout.Page.MarginLeft, top);
            page.Objects.push_back(std::move(p));
        }
        objects.clear();
    }

    void StartPage() {
        TPreparedPage page;
        page.Width = FLayout.Page.Width;
        page.Height = FLayout.Page.Height;
        FResult.Pages.Pages.push_back(std::move(page));
        FY = FPageTop;
        // The header does not count as body. A band too tall for the page is therefore placed
        // right below the header instead of causing another page break.
        FBodyOnPage = false;
        if (FHeader.Band) {
            const double h = Build(FHeader, 0, FScratch);
            Place(FScratch, FY);
            FY += h;
        }
    }

    void FinishPage() {
        if (!FFooter.Band)
            return;
        Build(FFooter, 0, FScratch);
        // The footer stands at a fixed place above the bottom margin, however far down the body
        // reaches.
        Place(FScratch, FPageBottom - FFooterHeight);
    }

    // Puts a body band under what the page holds, on a new page when it does not fit; a band taller
    // than an empty page is placed anyway rather than starting pages without end.
    void PlaceBand(TCompiledBand& cb, int row) {
        const double h = Build(cb, row, FScratch);
        // With the page bottom at 287 and a footer of 8, the body may reach 279. A band of 12 at
        // 270 would end at 282 and moves to the next page; one that ends exactly at 279 stays.
        if (FBodyOnPage && FY + h > FPageBottom - FFooterHeight) {
            // Footer and header are built in FScratch too, which would wipe out the band waiting
            // there. It is set aside until the new page has started.
            std::vector<TPreparedObject> band;
            band.swap(FScratch);
            FinishPage();
            StartPage();
            band.swap(FScratch);
        }
        Place(FScratch, FY);
        FY += h;
        FBodyOnPage = true;
    }

    void PrintMaster() {
        int* count = Counter(FMaster.Band->Name);
        TDataSet* ds = FMaster.Data->DataSet();
        // Rows are numbered from 1, and that number goes into the prepared objects; header, footer
        // and summary objects carry 0.
        const int rows = FMaster.Data->RowCount();
        for (int r = 1; r <= rows; ++r) {
            {
                // The row is built inside this block so that the display record is gone before a
                // page break builds the footer and header. FRow is a buffer of its own, which
                // those two do not touch.
                TDisplayRecord shown(*ds, r);
                const double h = Build(FMaster, r, FRow);
                FRowHeight = h;
            }
            // The row's texts are taken; header and footer of a new page read the datasets as they are.
            if (FBodyOnPage && FY + FRowHeight > FPageBottom - FFooterHeight) {
                FinishPage();
                StartPage();
            }
            Place(FRow, FY);
            FY += FRowHeight;
            FBodyOnPage = true;
            // Counted after placing, so the footer and header of a page break before this row do
            // not include it.
            ++*count;
        }
    }

    // The template, the datasets and the event are held by reference and have to outlive the
    // renderer.
    const TReportTemplate& FLayout;
    const std::vector<TfrxDBDataset*>& FDataSets;
    const TReportValueEvent& FOnGetValue;
    // Formatted once from the start of the run, so all pages show the same date and time, even if
    // the run passes midnight.
    const QString FDate, FTime;
    TRenderResult FResult;
    TCompiledBand FHeader, FMaster, FSummary, FFooter;
    TTextMeasure FMeasure;
    std::vector<TPreparedObject> FScratch, FRow;
    double FPageTop = 0, FPageBottom = 0, FFooterHeight = 0, FY = 0, FRowHeight = 0;
    bool FBodyOnPage = false;
    QByteArray FLastBytes;
    int FLastImage = -1;
};

} // namespace

TRenderResult RenderReport(const TReportTemplate& layout, const std::vector<TfrxDBDataset*>& dataSets,
                           const TReportValueEvent& onGetValue, const QDateTime& started) {
    TRenderer renderer(layout, dataSets, onGetValue, started);
    // Ends the run of the datasets when the function is left, by return or by exception. It is
    // declared after the renderer and so is destroyed before it, once the result has been moved
    // out.
    struct TEndRun {
        const std::vector<TfrxDBDataset*>& Sets;
        ~TEndRun() {
            for (TfrxDBDataset* d : Sets)
                if (d)
                    d->EndRun();
        }
    } endRun{dataSets};
    return renderer.Run();
}

// Floating-point numbers and dates follow the application's own formats; other types use the
// conversion of QVariant, which gives an empty string for an invalid value.
QString ReportValueText(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FormatFloatGeneral(value.toDouble());
    case QMetaType::QDateTime:
        return FormatDateTimeShort(value.toDateTime());
    case QMetaType::QDate:
        return value.toDate().toString(FormatSettings().ShortDateFormat);
    default:
        return value.toString();
    }
}
