#pragma once
// The layout of a report as data: a page with its bands and the objects on them, read from a
// template file of this engine's own format (JSON, lengths in millimetres). Nothing here draws or
// reads a dataset; the renderer turns a template and its datasets into prepared pages.
//
//   {
//     "name": "Report1",
//     "page": {"name": "Page1", "width": 215.9, "height": 279.4, "margins": [10, 10, 10, 10]},
//     "variables": [{"name": " Category"}, {"name": "Var1", "value": ""}],
//     "bands": [{"name": "MasterData1", "kind": "MasterData", "dataset": "Data1", "height": 12,
//                "stretch": true,
//                "objects": [{"name": "Memo1", "kind": "text", "left": 0, "top": 2, "width": 20,
//                             "height": 8, "text": "[Data1.\"FIELD\"]", "size": 8}]}]
//   }
//
// Bands are page header, master data, report summary and page footer. Object kinds: "text",
// "picture" (an image from a blob field, "field": "Data1.FIELD"), "rect" (filled rectangle) and
// "line". Text settings: "font", "size", "bold", "italic", "underline", "color", "halign"
// (left, center, right), "valign" (top, center, bottom), "margins" ([left-and-right, top-and-
// bottom], mm; null keeps the engine's own), "wrap", "htmlTags", "stretch" (the object grows with its text
// when its band may stretch).
#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

enum class TBandKind : unsigned char { PageHeader, MasterData, ReportSummary, PageFooter };
enum class TObjectKind : unsigned char { Text, Picture, Rect, Line };
enum class THAlign : unsigned char { Left, Center, Right };
enum class TVAlign : unsigned char { Top, Center, Bottom };

// How an object looks; shared by the template and the prepared pages.
struct TObjectStyle {
    QString FontName = QStringLiteral("Arial");
    double FontSize = 10; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    QColor Color = Qt::black; // text, or the line's colour
    QColor Fill;              // invalid: transparent
    THAlign HAlign = THAlign::Left;
    TVAlign VAlign = TVAlign::Top;
    double MarginX = 0.5;  // mm, left and right
    double MarginY = 0.25; // mm, top and bottom
    bool WordWrap = true;
    bool HtmlTags = false;   // <b>, <i>, <u>, <font color=...> are drawn, not printed
    double LineWidth = 0.25; // mm, for lines and frames
};

struct TReportObject {
    QString Name;
    TObjectKind Kind = TObjectKind::Text;
    QRectF Bounds; // mm, relative to the band
    QString Text;  // text with bracketed expressions
    QString Field; // picture: "Dataset.FIELD"
    bool Stretch = false;
    TObjectStyle Style;
};

struct TReportBand {
    QString Name;
    TBandKind Kind = TBandKind::MasterData;
    double Height = 0; // mm
    bool Stretch = false;
    QString DataSet; // master data: the dataset's name in the report
    std::vector<TReportObject> Objects;
};

struct TReportPageSetup {
    QString Name = QStringLiteral("Page1");
    double Width = 210, Height = 297; // mm, as oriented
    double MarginLeft = 10, MarginTop = 10, MarginRight = 10, MarginBottom = 10;
    double BandWidth() const { return Width - MarginLeft - MarginRight; }
};

// A report variable; a name that begins with a blank is a category holding those after it.
struct TReportVariable {
    QString Name;
    QString Value; // an expression text; empty: no value of its own
    bool IsCategory() const { return Name.startsWith(u' '); }
};

struct TReportTemplate {
    QString Name;
    TReportPageSetup Page;
    std::vector<TReportVariable> Variables;
    std::vector<TReportBand> Bands;

    const TReportBand* FindBand(TBandKind kind) const;
    const TReportBand* FindBand(const QString& name) const;
};

// Reads a template; raises Exception naming the source and what is wrong with it.
TReportTemplate LoadReportTemplate(const QByteArray& json, const QString& sourceName);
TReportTemplate LoadReportTemplateFile(const QString& fileName);

// "#rrggbb", an SVG colour name ("navy") or "windowtext" (black).
QColor ParseReportColor(const QString& text);
