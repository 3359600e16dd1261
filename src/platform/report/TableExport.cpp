// The master band's rows as a table, to XLSX (libxlsxwriter) and CSV.
#include "ReportExport.h"

#include "ReportRenderer.h"
#include "rtl/SysUtils.h"

#include <QFile>
#include <QLocale>
#include <QTextStream>
#include <map>
#include <xlsxwriter.h>

// Works in three passes over the prepared pages: find the columns, pick a heading for each, then
// collect the cells. Objects are matched to columns by their Source index, so the same template
// object lands in the same column on every page.
TReportTable MasterTable(const TPreparedPages& pages) {
    TReportTable table;
    // Columns: the master band's sources, left to right as the first printed row places them.
    std::vector<int> columns; // source per column
    std::vector<double> lefts;
    std::map<int, size_t> columnOf;
    // Stops after the first page that shows master texts. A source that does not appear there gets
    // no column, and its objects are passed over when the cells are collected.
    for (const TPreparedPage& p : pages.Pages) {
        for (const TPreparedObject& o : p.Objects) {
            const TObjectSource& s = pages.SourceOf(o);
            if (s.BandKind != TBandKind::MasterData || s.Kind != TObjectKind::Text ||
                columnOf.count(o.Source))
                continue;
            // A placeholder that marks the source as seen, so its objects in later rows add no
            // further columns. The real column number is known only after the sort.
            columnOf[o.Source] = 0;
            columns.push_back(o.Source);
            lefts.push_back(o.Rect.left());
        }
        if (!columns.empty())
            break;
    }
    std::vector<size_t> order(columns.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indexes, not the columns themselves, so columns and lefts stay parallel. With lefts
    // {50, 10} the order becomes {1, 0}, and the source at 10 mm gets column 0. Being stable, it
    // keeps objects with the same left edge in print order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lefts[a] < lefts[b]; });
    std::vector<QRectF> spans;
    for (size_t c = 0; c < order.size(); ++c) {
        columnOf[columns[order[c]]] = c;
        spans.push_back({});
    }

    // Headings: on the first page, the page header's text lowest on the page among those overlapping
    // the column (the bar of titles sits right above the rows, the company's lines higher up).
    std::vector<const TPreparedObject*> firstRow(order.size(), nullptr);
    if (!pages.Pages.empty()) {
        const TPreparedPage& p = pages.Pages.front();
        // Keeps each column's first object on page one as the reference for its position. An entry
        // stays null if the column has nothing on that page, and its heading is then the source's
        // name.
        for (const TPreparedObject& o : p.Objects)
            if (auto it = columnOf.find(o.Source); it != columnOf.end() && !firstRow[it->second])
                firstRow[it->second] = &o;
        for (size_t c = 0; c < order.size(); ++c) {
            const TPreparedObject* best = nullptr;
            for (const TPreparedObject& o : p.Objects) {
                const TObjectSource& s = pages.SourceOf(o);
                if (s.BandKind != TBandKind::PageHeader || s.Kind != TObjectKind::Text || !firstRow[c])
                    continue;
                const double overlap = std::min(o.Rect.right(), firstRow[c]->Rect.right()) -
                                       std::max(o.Rect.left(), firstRow[c]->Rect.left());
                // The overlap must exceed half the narrower of the two widths, so a title that
                // merely touches a neighbouring column is not taken. A title from 10 to 50 and a
                // column from 40 to 60 overlap by 10, which is not more than half of 20, so it is
                // skipped.
                if (overlap <= 0.5 * std::min(o.Rect.width(), firstRow[c]->Rect.width()))
                    continue;
                if (!best || o.Rect.top() > best->Rect.top())
                    best = &o;
            }
            table.Headings << (best ? pages.PlainText(*best).trimmed()
                                    : pages.Sources[size_t(columns[order[c]])].Name);
        }
    }

    for (const TPreparedPage& p : pages.Pages) {
        int row = 0;
        // Reset for each page, so the first master object of a page starts a new table row
        // whatever its Row number.
        std::vector<QVariant>* line = nullptr;
        for (const TPreparedObject& o : p.Objects) {
            auto it = columnOf.find(o.Source);
            if (it == columnOf.end())
                continue;
            // A change of Row starts the next line, which relies on the objects of one row being
            // adjacent on the page. The pointer is taken again after each append because growing
            // the vector may move its elements. A typed value such as a number or date is kept as
            // it is, for the exporters to format; strings and nulls are replaced by the printed
            // text. A column with no object in this row keeps an invalid QVariant.
            if (!line || o.Row != row) {
                row = o.Row;
                table.Rows.emplace_back(order.size());
                line = &table.Rows.back();
            }
            (*line)[it->second] =
                o.Value.isValid() && !o.Value.isNull() && o.Value.typeId() != QMetaType::QString
                    ? o.Value
                    : QVariant(pages.PlainText(o));
        }
    }
    return table;
}

// ---- XLSX

TfrxXLSXExport::TfrxXLSXExport(QObject* owner) : TfrxCustomExport(owner) {}

namespace {

// Closes the workbook on the ways out that skip the explicit close, such as an exception or a
// cancelled export. Book must be null once the workbook has been closed elsewhere.
struct TWorkbookCloser {
    lxw_workbook* Book;
    ~TWorkbookCloser() {
        if (Book)
            workbook_close(Book);
    }
};

// Decides by the stored type, not by the content: a string "007" is not a number here and keeps
// its zeros as a text cell.
bool IsNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

// Returns false when Progress asks to stop and throws when the book cannot be created or written.
bool TfrxXLSXExport::WriteFile(const TPreparedPages& pages, const QString& path) {
    const TReportTable table = MasterTable(pages);
    const QByteArray file = QFile::encodeName(path);
    TWorkbookCloser closer{workbook_new(file.constData())};
    if (!closer.Book)
        throw Exception(QStringLiteral("No se pudo crear el libro %1").arg(path));
    lxw_worksheet* sheet = workbook_add_worksheet(closer.Book, SheetName.toUtf8().constData());
    lxw_format* bold = workbook_add_format(closer.Book);
    format_set_bold(bold);
    lxw_format* date = workbook_add_format(closer.Book);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format* dateTime = workbook_add_format(closer.Book);
    format_set_num_format(dateTime, "dd/mm/yyyy hh:mm:ss");
    for (int c = 0; c < table.Headings.size(); ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), table.Headings[c].toUtf8().constData(), bold);
        // Widths are in characters: the heading plus 2, but at least 10. A heading of 7 characters
        // gives 10, one of 15 gives 17.
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c),
                             std::max<double>(10, table.Headings[c].size() + 2), nullptr);
    }
    const int total = int(table.Rows.size());
    for (int r = 0; r < total; ++r) {
        const auto& line = table.Rows[size_t(r)];
        for (size_t c = 0; c < line.size(); ++c) {
            const QVariant& v = line[c];
            // Sheet row 0 holds the headings, so table row r goes to r + 1.
            const lxw_row_t row = lxw_row_t(r + 1);
            if (IsNumber(v)) {
                worksheet_write_number(sheet, row, lxw_col_t(c), v.toDouble(), nullptr);
            } else if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
                // A plain date converts to midnight, and midnight selects the format without a
                // time. A date-time that falls exactly on 00:00:00 is therefore shown as a date
                // too.
                const QDateTime dt = v.toDateTime();
                lxw_datetime when{dt.date().year(), dt.date().month(),  dt.date().day(),
                                  dt.time().hour(), dt.time().minute(), double(dt.time().second())};
                worksheet_write_datetime(sheet, row, lxw_col_t(c), &when,
                                         dt.time() == QTime(0, 0) ? date : dateTime);
            } else if (!v.toString().isEmpty()) {
                worksheet_write_string(sheet, row, lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
            }
        }
        // Reports every 1000 rows, to keep the cost of the callback small against that of writing.
        if ((r + 1) % 1000 == 0 && !Progress(r + 1, total))
            return false;
    }
    lxw_workbook* book = closer.Book;
    // Cleared before closing because workbook_close frees the book even when it fails; otherwise
    // the closer would close it a second time. The explicit call is needed to see the error code,
    // which a destructor could not report.
    closer.Book = nullptr;
    if (const lxw_error e = workbook_close(book); e != LXW_NO_ERROR)
        throw Exception(QStringLiteral("No se pudo escribir el libro %1: %2")
                            .arg(path, QString::fromUtf8(lxw_strerror(e))));
    return Progress(total, total);
}

// ---- CSV

TfrxCSVExport::TfrxCSVExport(QObject* owner) : TfrxCustomExport(owner) {}

bool TfrxCSVExport::WriteFile(const TPreparedPages& pages, const QString& path) {
    const TReportTable table = MasterTable(pages);
    // An explicit Separator wins. Otherwise a locale with a decimal comma gets a semicolon, since
    // a value like 3,5 would contain a comma separator.
    const QChar sep = !Separator.isNull()                               ? Separator
                      : QLocale().decimalPoint() == QStringLiteral(",") ? QChar(u';')
                                                                        : QChar(u',');
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("No se pudo crear el archivo %1: %2").arg(path, file.errorString()));
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out.setGenerateByteOrderMark(true); // spreadsheets read the file as UTF-8 only with the mark
    // Quotes a cell only if it holds the separator, a quote or a line break, and doubles the
    // quotes inside. With a semicolon as separator, 5" tubo;negro becomes "5"" tubo;negro".
    const auto cell = [sep](const QString& text) {
        if (!text.contains(sep) && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
            return text;
        return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
    };
    QStringList line;
    for (const QString& h : table.Headings)
        line << cell(h);
    // The file is opened without the Text flag, so this line ending is written as it stands on
    // every platform.
    out << line.join(sep) << "\r\n";
    const int total = int(table.Rows.size());
    for (int r = 0; r < total; ++r) {
        line.clear();
        // Strings already hold the printed text; other types go through ReportValueText, the same
        // conversion the report uses for printing.
        for (const QVariant& v : table.Rows[size_t(r)])
            line << cell(v.typeId() == QMetaType::QString ? v.toString() : ReportValueText(v));
        out << line.join(sep) << "\r\n";
        if ((r + 1) % 1000 == 0 && !Progress(r + 1, total))
            return false;
    }
    // The stream buffers its output, so it has to be flushed before its status means anything; the
    // file's own flush then brings out errors such as a full disk.
    out.flush();
    if (out.status() != QTextStream::Ok || !file.flush())
        throw Exception(
            QStringLiteral("No se pudo escribir el archivo %1: %2").arg(path, file.errorString()));
    // The file is complete by now, but the answer to this last call still decides the result. An
    // empty table arrives here as Progress(0, 0).
    return Progress(total, total);
}
