#pragma once
// The result of preparing a report: pages of positioned objects with their final texts. What the
// preview shows, the printer and the exporters write, and a test reads. Positions are millimetres
// from the paper's top-left corner.
//
// Each object points at its source (the template object it came from: name, band, kind, style),
// so a page holds only what differs from object to object.
#include "ReportTemplate.h"

#include <QIODevice>
#include <QImage>
#include <QVariant>
#include <vector>

struct TObjectSource {
    QString Name;
    QString Band;
    TBandKind BandKind = TBandKind::MasterData;
    TObjectKind Kind = TObjectKind::Text;
    TObjectStyle Style;
};

struct TPreparedObject {
    int Source = 0; // index into TPreparedPages::Sources
    int Row = 0;    // master data: the dataset row (from 1) it printed; 0 elsewhere
    int Image = -1; // picture: index into TPreparedPages::Images; -1 when the field held none
    QRectF Rect;
    QString Text;   // final text (HTML when the source's style has HtmlTags)
    QVariant Value; // a text that is exactly one field: that field's value, typed (for spreadsheets)
};

struct TPreparedPage {
    double Width = 0, Height = 0; // mm
    std::vector<TPreparedObject> Objects;
};

class TPreparedPages {
public:
    std::vector<TObjectSource> Sources;
    std::vector<QImage> Images;
    std::vector<TPreparedPage> Pages;

    void Clear();
    int Count() const { return int(Pages.size()); }
    const TObjectSource& SourceOf(const TPreparedObject& o) const { return Sources[size_t(o.Source)]; }
    // The first object named name on page (from 0), nullptr when there is none.
    const TPreparedObject* Find(int page, const QString& name) const;
    // Every object named name, page by page.
    std::vector<const TPreparedObject*> FindAll(const QString& name) const;
    // The text of an object as a reader sees it (tags removed).
    QString PlainText(const TPreparedObject& o) const;

    // The engine's own file of prepared pages. Load raises Exception on a file that is not one.
    void SaveToStream(QIODevice& device) const;
    void LoadFromStream(QIODevice& device);
    void SaveToFile(const QString& fileName) const;
    void LoadFromFile(const QString& fileName);
};
