/*
 * Draws one prepared page on any painter, whether of a printer, a PDF or a screen. DrawPage works
 * in fixed layout units, with the painter scaled to the device, and hands each text to DrawText,
 * which takes its font from FontOf. The fonts are cached for one device resolution: DrawPage has
 * to set FFontScale and empty the cache before any text is drawn.
 */
#include "ReportPainter.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintDevice>
#include <QTextDocument>

namespace {
// About 23.62 units per millimetre, so a 210 mm page is some 4961 units wide. On a device of 600
// dots per inch at full size the painter's scale is 1.
constexpr double kLayoutPxPerMm = 600 / 25.4;
} // namespace

// Values other than those tested fall back to left and top. DrawText passes the whole result for
// plain text, but only its horizontal part for HTML.
int ReportAlignment(const TObjectStyle& s) {
    int flags = s.HAlign == THAlign::Center  ? int(Qt::AlignHCenter)
                : s.HAlign == THAlign::Right ? int(Qt::AlignRight)
                                             : int(Qt::AlignLeft);
    flags |= s.VAlign == TVAlign::Center   ? int(Qt::AlignVCenter)
             : s.VAlign == TVAlign::Bottom ? int(Qt::AlignBottom)
                                           : int(Qt::AlignTop);
    if (s.WordWrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

const QFont& TReportPainter::FontOf(int source) {
    // All sources get their font in one go, in their own order, so a source's index is also its
    // font's. Sources added later have no font here until DrawPage empties the cache.
    if (FFonts.empty()) {
        for (const TObjectSource& src : FPages.Sources) {
            QFont f(src.Style.FontName);
            f.setPointSizeF(src.Style.FontSize * FFontScale);
            f.setBold(src.Style.Bold);
            f.setItalic(src.Style.Italic);
            f.setUnderline(src.Style.Underline);
            // Unhinted glyphs scale with the zoom, so a text that fits its frame on paper fits it on
            // the screen too.
            f.setHintingPreference(QFont::PreferNoHinting);
            FFonts.push_back(f);
        }
    }
    return FFonts[size_t(source)];
}

void TReportPainter::DrawText(QPainter& painter, const TPreparedObject& o, const TObjectSource& src,
                              const QRectF& r, double pxPerMm) {
    const TObjectStyle& s = src.Style;
    const QRectF inner =
        r.adjusted(s.MarginX * pxPerMm, s.MarginY * pxPerMm, -s.MarginX * pxPerMm, -s.MarginY * pxPerMm);
    // Margins as wide as the frame leave no room, and the text is left out.
    if (o.Text.isEmpty() || inner.width() <= 0)
        return;
    if (!s.HtmlTags) {
        painter.setFont(FontOf(o.Source));
        painter.setPen(s.Color);
        painter.drawText(inner, ReportAlignment(s), o.Text);
        return;
    }
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(FontOf(o.Source));
    QTextOption option;
    option.setAlignment(Qt::Alignment(ReportAlignment(s) & Qt::AlignHorizontal_Mask));
    option.setWrapMode(s.WordWrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    doc.setDefaultTextOption(option);
    // The style sheet only affects HTML set after it, so it has to come before setHtml.
    doc.setDefaultStyleSheet(QStringLiteral("body { color: %1; }").arg(s.Color.name()));
    doc.setHtml(o.Text);
    // The width must be set before the height is read, since wrapping decides how many lines there
    // are.
    doc.setTextWidth(inner.width());
    double dy = 0;
    const double h = doc.size().height();
    if (s.VAlign == TVAlign::Center)
        dy = (inner.height() - h) / 2;
    else if (s.VAlign == TVAlign::Bottom)
        dy = inner.height() - h;
    painter.save();
    // A text taller than its frame starts at the top whatever its alignment: with a height of 140
    // in a frame of 100, bottom alignment gives -40, taken as 0, and the clip cuts the end.
    painter.translate(inner.left(), inner.top() + std::max(0.0, dy));
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, s.Color);
    ctx.clip = QRectF(0, 0, inner.width(), inner.height());
    painter.setClipRect(ctx.clip);
    doc.documentLayout()->draw(&painter, ctx);
    painter.restore();
}

void TReportPainter::DrawPage(QPainter& painter, int page, double pxPerMm) {
    if (page < 0 || page >= FPages.Count())
        return;
    // The page is laid out at one resolution, the PDF export's, and scaled to the device: a font's
    // width on a screen does not follow the zoom exactly, and a heading that fits its frame on
    // paper would wrap onto a second line, cut by the frame, at some zooms.
    const double k = kLayoutPxPerMm;
    painter.save();
    painter.scale(pxPerMm / k, pxPerMm / k);
    // Points are relative to the device's resolution: scale them to the layout's.
    const double scale = k * 25.4 / painter.device()->logicalDpiY();
    // At 96 dots per inch the scale is 600 / 96 = 6.25, so a 10 point font is made at 62.5 points.
    // A change of device resolution makes the cached fonts useless, while a change of zoom alone
    // keeps them.
    if (scale != FFontScale) {
        FFontScale = scale;
        FFonts.clear();
    }
    // Objects are painted in the page's order, so a later one covers an earlier one where they
    // overlap.
    for (const TPreparedObject& o : FPages.Pages[size_t(page)].Objects) {
        const TObjectSource& src = FPages.SourceOf(o);
        const QRectF r(o.Rect.left() * k, o.Rect.top() * k, o.Rect.width() * k, o.Rect.height() * k);
        switch (src.Kind) {
        case TObjectKind::Text:
            if (src.Style.Fill.isValid())
                painter.fillRect(r, src.Style.Fill);
            DrawText(painter, o, src, r, k);
            break;
        case TObjectKind::Rect:
            if (src.Style.Fill.isValid())
                painter.fillRect(r, src.Style.Fill);
            break;
        // The pen is in layout units, where one device pixel is k / pxPerMm. At 96 dots per inch
        // that is 6.25 units, so a line of 0.1 mm, 2.36 units, is widened to 6.25.
        case TObjectKind::Line:
            // At least one pixel of the device.
            painter.setPen(QPen(src.Style.Color, std::max(k / pxPerMm, src.Style.LineWidth * k)));
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case TObjectKind::Picture:
            if (o.Image >= 0) {
                const QImage& img = FPages.Images[size_t(o.Image)];
                QSizeF size = img.size();
                // The picture keeps its proportions and is centred: 400 x 200 in a frame of 100 x
                // 100 is drawn as 100 x 50, 25 below the top.
                size.scale(r.size(), Qt::KeepAspectRatio);
                const QRectF target(r.left() + (r.width() - size.width()) / 2,
                                    r.top() + (r.height() - size.height()) / 2, size.width(), size.height());
                painter.save();
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(target, img);
                painter.restore();
            }
            break;
        }
    }
    painter.restore();
}
