/*
 * Turns prepared pages into files. The base class settles the file name, shows the progress and
 * has WriteFile fill a temporary file, which it then renames to the target; a format only supplies
 * WriteFile, its description and its extension. Export and QuickExport both go through ExportTo,
 * which adds the progress dialog and the opening afterwards around ExportToFile. The PDF format
 * draws the pages with TReportPainter and then appends the block built by PdfInfoUpdate, whose
 * offsets count from the finished file's size.
 */
#include "ReportExport.h"

#include "Report.h"
#include "ReportPainter.h"
#include "rtl/SysUtils.h"
#include "ui/Forms.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

QString ReportExportFolder() {
    const QString setting = qEnvironmentVariable("KNMCONBP_EXPORT_DIR");
    if (!setting.isEmpty())
        return setting;
    // A documents folder that does not exist would leave the dialog in the program's working folder.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() || !QDir(docs).exists() ? QDir::homePath() : docs;
}

namespace {

// The mode the written file takes: that of the file it replaces (a user who shared it on purpose
// keeps it shared), or private to the user for a new one, since a listing holds the register's
// personal data as the database does. A rename keeps the temporary file's mode.
mode_t TargetMode(const QString& fileName) {
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    // When stat fails, as for a file that does not exist yet, the private mode applies.
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) == 0)
        return st.st_mode & 07777;
    return 0600;
}

} // namespace

TfrxCustomExport::TfrxCustomExport(QObject* owner) : QObject(owner) {}

TfrxCustomExport::~TfrxCustomExport() = default;

bool TfrxCustomExport::Progress(int done, int total) {
    return OnProgress ? OnProgress(done, total) : true;
}

// The extension is added only when missing, in any letter case: "Lista" becomes "Lista.pdf", while
// "Lista.PDF" stays. An absolute path in FileName takes precedence over the folder, as
// QDir::filePath returns it unchanged.
QString TfrxCustomExport::ProposedFile(const TfrxReport& report) const {
    const QString folder = DefaultPath.isEmpty() ? ReportExportFolder() : DefaultPath;
    QString name = FileName.isEmpty() ? report.Template().Name : FileName;
    if (!name.endsWith(u'.' + Extension(), Qt::CaseInsensitive))
        name += u'.' + Extension();
    return QDir(folder).filePath(name);
}

bool TfrxCustomExport::QuickExport(TfrxReport& report) {
    return ExportTo(report, ProposedFile(report));
}

bool TfrxCustomExport::Export(TfrxReport& report) {
    QFileDialog dialog(nullptr, QStringLiteral("Exportar a %1").arg(Description()), ProposedFile(report),
                       QStringLiteral("%1 (*.%2)").arg(Description(), Extension()));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(Extension());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !OverwritePrompt);
    if (Application()->ShowModal(&dialog) != mrOk || dialog.selectedFiles().isEmpty())
        return false;
    return ExportTo(report, dialog.selectedFiles().constFirst());
}

bool TfrxCustomExport::ExportTo(TfrxReport& report, const QString& target) {
    std::unique_ptr<QProgressDialog> progress;
    // The caller's handler is kept aside and put back on both ways out. The one set below refers
    // to the local progress dialog, so it must not stay in OnProgress after this method returns.
    const auto given = OnProgress;
    // A handler already given takes precedence over the dialog, and an export of a single page
    // shows none.
    if (ShowProgress && !given && report.PreparedPages().Count() > 1) {
        progress =
            std::make_unique<QProgressDialog>(QStringLiteral("Exportando %1").arg(target),
                                              QStringLiteral("Cancelar"), 0, report.PreparedPages().Count());
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setMinimumDuration(500);
        OnProgress = [&progress](int done, int total) {
            progress->setMaximum(total);
            progress->setValue(done);
            return !progress->wasCanceled();
        };
    }
    bool written = false;
    try {
        written = ExportToFile(report.PreparedPages(), target);
    } catch (...) {
        OnProgress = given;
        throw;
    }
    OnProgress = given;
    const QString platform = QGuiApplication::platformName();
    if (written && OpenAfterExport && platform != u"offscreen" && platform != u"minimal")
        QDesktopServices::openUrl(QUrl::fromLocalFile(target));
    return written;
}

// The target's name is touched only by the final rename, so each earlier return or exception
// leaves an existing file as it was, and the temporary file is deleted by its own object.
bool TfrxCustomExport::ExportToFile(const TPreparedPages& pages, const QString& fileName) {
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || info.isDir())
        throw Exception(QStringLiteral("Nombre de archivo no válido para exportar: \"%1\"").arg(fileName));
    if (!info.dir().exists())
        throw Exception(QStringLiteral("No existe la carpeta %1").arg(info.dir().path()));
    // The temporary file sits beside the target, so that the rename cannot cross file systems.
    QTemporaryFile temp(info.dir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(info.fileName())));
    if (!temp.open())
        throw Exception(
            QStringLiteral("No se pudo crear el archivo %1: %2").arg(fileName, temp.errorString()));
    // Only the reserved name is needed from here on: WriteFile opens the file again by its path.
    temp.close();
    if (!WriteFile(pages, temp.fileName()))
        return false; // cancelled: the temporary file goes with `temp`
    ::chmod(QFile::encodeName(temp.fileName()).constData(), TargetMode(fileName));
    if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                    QFile::encodeName(fileName).constData()) != 0)
        throw Exception(QStringLiteral("No se pudo escribir el archivo %1: %2")
                            .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    // The temporary name no longer exists after the rename, so there is nothing left for the
    // object to remove.
    temp.setAutoRemove(false);
    FLastFileName = fileName;
    return true;
}

// ---- PDF

TfrxPDFExport::TfrxPDFExport(QObject* owner) : TfrxCustomExport(owner) {}

bool TfrxPDFExport::WriteFile(const TPreparedPages& pages, const QString& path) {
    QFile file(path);
    // Reading is needed as well as writing, because the end of the finished PDF is read back
    // below.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        throw Exception(QStringLiteral("No se pudo crear el archivo %1: %2").arg(path, file.errorString()));
    {
        // The writer and the painter live only in this block, so the PDF is complete before its
        // size is taken; anything written later would put the update's offsets out.
        QPdfWriter writer(&file);
        writer.setTitle(Title.isEmpty() ? FileName : Title);
        writer.setCreator(Creator);
        writer.setResolution(Resolution);
        const auto layoutOf = [](const TPreparedPage& p) {
            return QPageLayout(QPageSize(QSizeF(std::min(p.Width, p.Height), std::max(p.Width, p.Height)),
                                         QPageSize::Millimeter),
                               p.Width > p.Height ? QPageLayout::Landscape : QPageLayout::Portrait,
                               QMarginsF());
        };
        // A layout applies to pages begun after it is set: the first one goes in before the
        // painter starts, the others before their newPage. Pages of different sizes can thus share
        // a document.
        if (pages.Count() > 0)
            writer.setPageLayout(layoutOf(pages.Pages.front()));
        QPainter painter(&writer);
        TReportPainter draw(pages);
        const double pxPerMm = writer.resolution() / 25.4;
        for (int p = 0; p < pages.Count(); ++p) {
            if (p > 0) {
                writer.setPageLayout(layoutOf(pages.Pages[size_t(p)]));
                writer.newPage();
            }
            draw.DrawPage(painter, p, pxPerMm);
            // The last page is reported too, so a cancel at that point still discards the file.
            if (!Progress(p + 1, pages.Count()))
                return false;
        }
        painter.end();
    }
    // The information goes after what the writer wrote; only the file's end is read for it.
    const qint64 size = file.size();
    // A file of 10000 bytes is read from 5904; one shorter than 4096 is read whole.
    const qint64 tailAt = std::max<qint64>(0, size - 4096);
    file.seek(tailAt);
    const QByteArray update = PdfInfoUpdate(file.read(size - tailAt), size,
                                            Title.isEmpty() ? FileName : Title, Subject, Author, Creator);
    file.seek(size);
    if (file.write(update) != update.size() || !file.flush())
        throw Exception(
            QStringLiteral("No se pudo escribir el archivo %1: %2").arg(path, file.errorString()));
    return true;
}

namespace {

// A PDF text string: UTF-16BE with its byte-order mark, in hexadecimal.
QByteArray PdfText(const QString& text) {
    QByteArray hex = "<FEFF";
    // Each UTF-16 unit gives four digits, so "Añ" becomes <FEFF004100F1>. Hexadecimal also spares
    // the escaping that parentheses and backslashes need in a literal PDF string.
    for (QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + '>';
}

} // namespace

QByteArray PdfInfoUpdate(const QByteArray& tail, qint64 fileSize, const QString& title,
                         const QString& subject, const QString& author, const QString& creator) {
    const QByteArray& pdf = tail;
    // The last trailer gives the catalogue and the object count; the last startxref the table the
    // update points back to.
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    const qsizetype startAt = pdf.lastIndexOf("startxref");
    // This also covers a missing startxref, whose -1 lies before any trailer found.
    if (trailerAt < 0 || startAt < trailerAt)
        throw Exception(QStringLiteral("El PDF escrito no tiene el final esperado"));
    const QByteArray trailer = pdf.mid(trailerAt, startAt - trailerAt);
    static const QRegularExpression sizeRe(QStringLiteral("/Size\\s+(\\d+)"));
    static const QRegularExpression rootRe(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)"));
    static const QRegularExpression startRe(QStringLiteral("startxref\\s+(\\d+)"));
    const auto size = sizeRe.match(QString::fromLatin1(trailer));
    const auto root = rootRe.match(QString::fromLatin1(trailer));
    const auto prev = startRe.match(QString::fromLatin1(pdf.mid(startAt)));
    if (!size.hasMatch() || !root.hasMatch() || !prev.hasMatch())
        throw Exception(QStringLiteral("El PDF escrito no tiene el final esperado"));
    // Size is one more than the highest object number, so it is itself the first free number. With
    // /Size 12 the information becomes object 12 and the new trailer says /Size 13.
    const int infoObj = size.captured(1).toInt();

    QByteArray out;
    if (!tail.endsWith('\n'))
        out += '\n';
    // Offsets count from the start of the whole file, not of the tail, and include the line break
    // just added: for a file of 5000 bytes without a final one, the object starts at 5001.
    const qint64 objAt = fileSize + out.size();
    out += QByteArray::number(infoObj) + " 0 obj\n<<\n/Title " + PdfText(title) + "\n/Subject " +
           PdfText(subject) + "\n/Author " + PdfText(author) + "\n/Creator " + PdfText(creator) +
           "\n/Producer " + PdfText(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())) +
           "\n/CreationDate (D:" + QDateTime::currentDateTimeUtc().toString(u"yyyyMMddHHmmss").toLatin1() +
           "Z)\n>>\nendobj\n";
    const qint64 xrefAt = fileSize + out.size();
    // The table lists one object only. Its entry must be exactly 20 bytes, so the ten-digit
    // padding and the space before the line break both matter.
    out += "xref\n" + QByteArray::number(infoObj) + " 1\n" +
           QByteArray::number(objAt).rightJustified(10, '0') + " 00000 n \n";
    // Readers start from the last trailer, so it has to repeat the catalogue reference; /Prev
    // leads them to the earlier table for all the other objects.
    out += "trailer\n<<\n/Size " + QByteArray::number(infoObj + 1) + "\n/Root " +
           root.captured(1).toLatin1() + "\n/Info " + QByteArray::number(infoObj) + " 0 R\n/Prev " +
           prev.captured(1).toLatin1() + "\n>>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    return out;
}
