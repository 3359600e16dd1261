/*
 * Looks up objects in a report's prepared pages and stores those pages in a binary form. An object
 * refers to its source, which holds name and style, and to its image by index. The stream
 * therefore holds a magic number and version, then sources, images and pages, so that loading can
 * check each index against tables already read. The file methods open the file and leave the
 * content to the stream methods. Failures are raised as Exception.
 */
#include "PreparedPages.h"

#include "rtl/SysUtils.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <QTextDocumentFragment>

namespace {

constexpr quint32 kMagic = 0x4B505250; // "KPRP"
// Loading accepts exactly this number. Any change to the fields written or their order needs a new
// one, or older files would be misread.
constexpr quint16 kVersion = 1;

// The order must match the reading operator below, since the stream carries no field names. The
// alignments are narrowed to one byte each.
QDataStream& operator<<(QDataStream& s, const TObjectStyle& st) {
    return s << st.FontName << st.FontSize << st.Bold << st.Italic << st.Underline << st.Color << st.Fill
             << quint8(st.HAlign) << quint8(st.VAlign) << st.MarginX << st.MarginY << st.WordWrap
             << st.HtmlTags << st.LineWidth;
}

QDataStream& operator>>(QDataStream& s, TObjectStyle& st) {
    quint8 h = 0, v = 0;
    s >> st.FontName >> st.FontSize >> st.Bold >> st.Italic >> st.Underline >> st.Color >> st.Fill >> h >>
        v >> st.MarginX >> st.MarginY >> st.WordWrap >> st.HtmlTags >> st.LineWidth;
    // An alignment out of range is lowered to 2 instead of rejecting the file: a stored 7 becomes
    // 2. This keeps the cast within the values 0 to 2.
    st.HAlign = THAlign(std::min<quint8>(h, 2));
    st.VAlign = TVAlign(std::min<quint8>(v, 2));
    return s;
}

} // namespace

void TPreparedPages::Clear() {
    Sources.clear();
    Images.clear();
    Pages.clear();
}

// Pages count from 0. The first match in the page's object order wins, and a page out of range or
// an unknown name gives null. The pointer refers into Pages, so clearing or reloading the pages
// invalidates it.
const TPreparedObject* TPreparedPages::Find(int page, const QString& name) const {
    if (page < 0 || page >= Count())
        return nullptr;
    for (const TPreparedObject& o : Pages[size_t(page)].Objects)
        if (SourceOf(o).Name == name)
            return &o;
    return nullptr;
}

// Matches come in page order, then in object order within a page. The pointers last only as long
// as the pages stay unchanged.
std::vector<const TPreparedObject*> TPreparedPages::FindAll(const QString& name) const {
    std::vector<const TPreparedObject*> found;
    for (const TPreparedPage& p : Pages)
        for (const TPreparedObject& o : p.Objects)
            if (SourceOf(o).Name == name)
                found.push_back(&o);
    return found;
}

QString TPreparedPages::PlainText(const TPreparedObject& o) const {
    // Text is treated as HTML only when the source's style says so: "<b>Total</b> 5" then gives
    // "Total 5", while without the flag the tags are returned as they stand.
    if (SourceOf(o).Style.HtmlTags)
        return QTextDocumentFragment::fromHtml(o.Text).toPlainText();
    return o.Text;
}

void TPreparedPages::SaveToStream(QIODevice& device) const {
    QDataStream s(&device);
    // Pinning the stream version keeps the encoding of Qt types such as QImage and QVariant the
    // same when the program is built with a newer Qt. LoadFromStream must set the same version.
    s.setVersion(QDataStream::Qt_6_4);
    s << kMagic << kVersion << quint32(Sources.size());
    for (const TObjectSource& src : Sources)
        s << src.Name << src.Band << quint8(src.BandKind) << quint8(src.Kind) << src.Style;
    s << quint32(Images.size());
    for (const QImage& img : Images)
        s << img;
    s << quint32(Pages.size());
    for (const TPreparedPage& p : Pages) {
        s << p.Width << p.Height << quint32(p.Objects.size());
        for (const TPreparedObject& o : p.Objects)
            s << qint32(o.Source) << qint32(o.Row) << qint32(o.Image) << o.Rect << o.Text << o.Value;
    }
    // The stream keeps its first error, so one check after all the writes is enough.
    if (s.status() != QDataStream::Ok)
        throw Exception(QStringLiteral("No se pudieron guardar las páginas preparadas"));
}

void TPreparedPages::LoadFromStream(QIODevice& device) {
    const auto bad = [] {
        return Exception(QStringLiteral("El archivo no contiene páginas preparadas de un reporte"));
    };
    QDataStream s(&device);
    s.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, count = 0;
    quint16 version = 0;
    s >> magic >> version;
    if (magic != kMagic || version != kVersion)
        throw bad();
    // Everything is read into a local object that replaces this one only at the end, so a failed
    // load leaves the current pages as they were.
    TPreparedPages read;
    s >> count;
    // The status test ends the loop at the first failed read, so a damaged count in a short file
    // does not run to its full length.
    for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        TObjectSource src;
        quint8 band = 0, kind = 0;
        s >> src.Name >> src.Band >> band >> kind >> src.Style;
        if (band > quint8(TBandKind::PageFooter) || kind > quint8(TObjectKind::Line))
            throw bad();
        src.BandKind = TBandKind(band);
        src.Kind = TObjectKind(kind);
        read.Sources.push_back(std::move(src));
    }
    s >> count;
    for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        QImage img;
        s >> img;
        read.Images.push_back(std::move(img));
    }
    s >> count;
    for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        TPreparedPage p;
        quint32 objects = 0;
        s >> p.Width >> p.Height >> objects;
        for (quint32 j = 0; j < objects && s.status() == QDataStream::Ok; ++j) {
            TPreparedObject o;
            qint32 source = 0, row = 0, image = 0;
            s >> source >> row >> image >> o.Rect >> o.Text >> o.Value;
            // An image of -1 means none. With two images, -1, 0 and 1 pass and 2 is refused; a
            // source must always exist.
            if (source < 0 || size_t(source) >= read.Sources.size() || image < -1 ||
                image >= qint32(read.Images.size()))
                throw bad();
            o.Source = source;
            o.Row = row;
            o.Image = image;
            p.Objects.push_back(std::move(o));
        }
        read.Pages.push_back(std::move(p));
    }
    // Catches a stream that ended early, when the loops may have stopped with a partly read entry.
    if (s.status() != QDataStream::Ok)
        throw bad();
    *this = std::move(read);
}

void TPreparedPages::SaveToFile(const QString& fileName) const {
    // QSaveFile replaces the target only on commit. If SaveToStream throws, the file is destroyed
    // uncommitted and an existing one keeps its content.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(
            QStringLiteral("No se pudo crear el archivo %1: %2").arg(fileName, file.errorString()));
    SaveToStream(file);
    if (!file.commit())
        throw Exception(
            QStringLiteral("No se pudo escribir el archivo %1: %2").arg(fileName, file.errorString()));
}

void TPreparedPages::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("No se pudo leer el archivo %1: %2").arg(fileName, file.errorString()));
    LoadFromStream(file);
}
