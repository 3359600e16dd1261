#pragma once
// Draws prepared pages on any paint device: the preview's screen, a printer, a PDF writer. Texts
// are drawn as text (a PDF keeps them searchable), pictures fit their frames keeping their shape.
#include "PreparedPages.h"

#include <QFont>
#include <QPainter>
#include <vector>

class TReportPainter {
public:
    explicit TReportPainter(const TPreparedPages& pages) : FPages(pages) {}
    // Draws page (from 0) with its top-left corner at the painter's origin, pxPerMm device pixels
    // to the millimetre.
    void DrawPage(QPainter& painter, int page, double pxPerMm);

private:
    void DrawText(QPainter& painter, const TPreparedObject& o, const TObjectSource& src, const QRectF& r,
                  double pxPerMm);
    const QFont& FontOf(int source);

    const TPreparedPages& FPages;
    std::vector<QFont> FFonts; // per source, for the scale below
    double FFontScale = 0;
};

// Qt alignment flags of a style.
int ReportAlignment(const TObjectStyle& style);
