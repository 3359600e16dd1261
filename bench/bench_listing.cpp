// The register listing to PDF: the module's own template over N register rows through the report
// engine (prepare, then the PDF export), beside drawing the same texts at the same places, with
// the same fonts, bare with QPdfWriter. Peak memory of the run is reported with the largest size.
//
// The rows are an in-memory dataset with the register's printed columns (the employee names as
// plain columns): what is measured is the engine, not the module's calculated fields or the server.
#include "data/DataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "report/ReportDataSet.h"
#include "report/ReportExport.h"
#include "report/ReportPainter.h"
#include "rtl/LocalTime.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Size is left at 0 for number, date and blob columns; the string columns below pass their
// declared length.
TFieldDefData Col(const char* name, TFieldType type, int size = 0) {
    TFieldDefData d;
    d.Name = QLatin1String(name);
    d.DataType = type;
    d.Size = size;
    return d;
}

// The three lists have 5, 4 and 3 entries, so a combination of names and option comes back only
// after 60 rows. The texts hold accented letters as UTF-8, which is why Register reads them with
// fromUtf8.
const char* const kFirst[] = {"Luisa Fernanda", "Juan Pablo", "Claudia Patricia", "José Gregorio",
                              "Ana María"};
// The second surname has exactly 25 characters, the full declared size of DtfApeEmpleado.
const char* const kLast[] = {"Vélez Londoño", "Rodríguez de la Concepció", "López de Mesa",
                             "Jaramillo Arango"};
const char* const kOption[] = {"BP - Bono Pensional", "SB - Salario Base", "MM - Salario Mes a Mes"};

// Every value follows from the row index, so each run lists the same data. Row i = 7 gets number
// 8, employee 80007119, "Claudia Patricia", "Jaramillo Arango", contract "1-0007-1", the date
// 2023-01-08 and "SB - Salario Base".
std::unique_ptr<TDataSet> Register(int rows) {
    auto ds = std::make_unique<TDataSet>();
    std::vector<TRowData> data;
    data.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i)
        data.push_back(
            {i + 1, 80000000.0 + 1017 * i, QString::fromUtf8(kFirst[i % 5]), QString::fromUtf8(kLast[i % 4]),
             QStringLiteral("1-%1-1").arg(i % 10000, 4, 10, QLatin1Char('0')),
             QDateTime(QDate(2023, 1, 1).addDays(i % 700), QTime(0, 0)), QString::fromUtf8(kOption[i % 3])});
    // Rows carry no column names: the order of these definitions must match the order of the
    // values pushed above.
    ds->SetData({Col("RMT_BOPE", TFieldType::ftInteger), Col("COD_EMPL", TFieldType::ftFloat),
                 Col("DtfNmbEmpleado", TFieldType::ftString, 25),
                 Col("DtfApeEmpleado", TFieldType::ftString, 25), Col("NRO_CONT", TFieldType::ftString, 12),
                 Col("FEC_EXPE", TFieldType::ftDateTime), Col("OPC_CERT", TFieldType::ftString, 30)},
                std::move(data));
    ds->Open();
    return ds;
}

// The picture is encoded to PNG in memory because the blob column takes file bytes, not an image.
// The buffer writes into the array it points to, so the array is declared first.
QByteArray Logo() {
    QImage img(62, 52, QImage::Format_RGB32);
    img.fill(QColor(31, 58, 110));
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return png;
}

std::unique_ptr<TDataSet> Company() {
    auto ds = std::make_unique<TDataSet>();
    ds->SetData({Col("NOM_EMPR", TFieldType::ftString, 80), Col("NIT_EMPR", TFieldType::ftFloat),
                 Col("BMP_REPO", TFieldType::ftBlob)},
                {{QStringLiteral("Industrias Andinas S.A."), 860012345.0, Logo()}});
    ds->Open();
    return ds;
}

// The listing as the module builds it, over the benchmark's datasets.
struct TListing {
    // Declared first and so destroyed last: the two datasets outlive the report and the adapters,
    // which get only raw pointers to them.
    std::unique_ptr<TDataSet> Rows, Firm = Company();
    TfrxReport Report{nullptr};
    TfrxDBDataset Conbp{nullptr}, Empre{nullptr};
    TfrxPDFExport Pdf{nullptr};
    explicit TListing(int rows) : Rows(Register(rows)) {
        // The directory macro is a string literal joined at compile time, so the template is read
        // from the source tree and that tree must be present at run time.
        Report.LoadFromFile(QStringLiteral(KNMCONBP_SRC_DIR "/src/module/FrxNmConbp.json"));
        Conbp.UserName = QStringLiteral("FrxDBNmConbp");
        Conbp.SetDataSet(Rows.get());
        Empre.UserName = QStringLiteral("FrxDBGnEmpre");
        Empre.SetDataSet(Firm.get());
        Report.AddDataSet(&Empre);
        Report.AddDataSet(&Conbp);
        // Only this one variable is answered; for any other name the value is left as it came.
        Report.OnGetValue = [](const QString& n, QVariant& v) {
            if (n == u"gStCodUsua")
                v = QStringLiteral("DEMO");
        };
        // This takes a title and not a path: the output path goes to ExportToFile separately.
        Pdf.FileName = QStringLiteral("Validación Documentación Vencida");
        Pdf.Subject = Pdf.FileName;
        Pdf.Author = QStringLiteral("Velmarq");
    }
};

// The directory is made on the first call and removed with its contents when the process ends.
// Repeated passes use the same names, so they overwrite one file instead of piling up.
QString Target(const char* name) {
    static QTemporaryDir dir(QDir::tempPath() + "/knmconbp-bench-listing-XXXXXX");
    return dir.filePath(QLatin1String(name));
}

// The second number in statm is the resident size in pages; the first is read only to get past it.
// With 4096-byte pages, 25600 resident pages give 100 MB. A file that cannot be opened or parsed
// gives 0.
double RssMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Linux gives ru_maxrss in kilobytes, hence the single division. It is a high-water mark of the
// whole process and never falls, so a later, smaller run would still show the peak of an earlier,
// larger one.
double PeakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// What the bare drawing draws: every text of the prepared pages with its place, font and flags,
// taken out of the engine's structures beforehand, plus the rectangle, line and picture.
struct TBareItem {
    int Kind; // 0 text, 1 fill, 2 line, 3 image
    // In millimetres from the page corner, with the style's margins already taken off.
    QRectF Rect;
    QString Text;
    // Index into the font list of BarePages, equal to the object's source index.
    int Font;
    int Flags;
    QColor Color;
};

// One font is added for each source, also for those that draw no text, so that an object's source
// index finds its font directly. For that to hold, the font list must be empty on entry.
std::vector<std::vector<TBareItem>> BarePages(const TPreparedPages& pages, std::vector<QFont>& fonts) {
    std::vector<std::vector<TBareItem>> out;
    for (const TObjectSource& s : pages.Sources) {
        QFont f(s.Style.FontName);
        f.setPointSizeF(s.Style.FontSize);
        f.setBold(s.Style.Bold);
        f.setItalic(s.Style.Italic);
        fonts.push_back(f);
    }
    for (const TPreparedPage& p : pages.Pages) {
        // A page is added before its objects are looked at, so an empty prepared page still counts
        // as a page in the bare drawing.
        out.emplace_back();
        for (const TPreparedObject& o : p.Objects) {
            const TObjectSource& s = pages.SourceOf(o);
            const int kind = s.Kind == TObjectKind::Text   ? 0
                             : s.Kind == TObjectKind::Rect ? 1
                             : s.Kind == TObjectKind::Line ? 2
                                                           : 3;
            // The margins move all four edges inwards: a 50 mm wide box at 10 mm with a 1 mm
            // margin becomes 48 mm wide at 11 mm.
            out.back().push_back(
                {kind, o.Rect.adjusted(s.Style.MarginX, s.Style.MarginY, -s.Style.MarginX, -s.Style.MarginY),
                 o.Text, o.Source, ReportAlignment(s.Style), kind == 1 ? s.Style.Fill : s.Style.Color});
        }
    }
    return out;
}

void DrawBare(const std::vector<std::vector<TBareItem>>& pages, const std::vector<QFont>& fonts,
              const QImage& logo, const QString& file) {
    QFile out(file);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QPdfWriter writer(&out);
    writer.setResolution(600);
    // Zero margins put the painter's origin at the corner of the paper, where the prepared
    // rectangles are measured from.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    // Dots per millimetre, about 23.6, so 10 mm becomes about 236 dots. The 600 must stay equal to
    // the writer's resolution above, or everything is drawn at the wrong scale.
    const double k = 600 / 25.4;
    const auto px = [k](const QRectF& r) {
        return QRectF(r.left() * k, r.top() * k, r.width() * k, r.height() * k);
    };
    for (size_t p = 0; p < pages.size(); ++p) {
        // The writer starts with its first page open; calling newPage for it too would put a blank
        // page in front.
        if (p > 0)
            writer.newPage();
        for (const TBareItem& i : pages[p]) {
            switch (i.Kind) {
            case 0:
                painter.setFont(fonts[size_t(i.Font)]);
                painter.setPen(i.Color);
                painter.drawText(px(i.Rect), i.Flags, i.Text);
                break;
            case 1:
                painter.fillRect(px(i.Rect), i.Color);
                break;
            case 2:
                // Six dots at 600 per inch are 0.254 mm.
                painter.setPen(QPen(i.Color, 6));
                // The line runs from corner to corner, so a rectangle of no height gives a
                // horizontal line.
                painter.drawLine(px(i.Rect).topLeft(), px(i.Rect).bottomRight());
                break;
            default:
                painter.drawImage(px(i.Rect), logo);
            }
        }
    }
    // Ending the painter completes the PDF while the writer and its file still exist.
    painter.end();
}

// Prepare and export; beside it, in the same benchmark, the bare drawing of the same pages.
void Listing_Pdf(benchmark::State& state) {
    const int rows = int(state.range(0));
    TListing listing(rows);
    // Taken once the rows and the template are loaded but before anything is prepared, as the
    // baseline for the peak.
    const double rssBefore = RssMb();
    double engine = 0, prepare = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        listing.Report.PrepareReport(true);
        const auto t1 = Clock::now();
        listing.Pdf.ExportToFile(listing.Report.PreparedPages(), Target("listing.pdf"));
        const auto t2 = Clock::now();
        prepare += std::chrono::duration<double>(t1 - t0).count();
        // Both sums start at t0: this one covers preparing and exporting, so the export alone is
        // the difference between the two.
        engine += std::chrono::duration<double>(t2 - t0).count();
    }
    // Read before the bare drawing starts, so that its copies of the texts do not count as the
    // engine's memory.
    const double peak = PeakMb();
    const int pages = listing.Report.PreparedPages().Count();
    engine /= double(state.iterations());
    prepare /= double(state.iterations());

    std::vector<QFont> fonts;
    const auto bare = BarePages(listing.Report.PreparedPages(), fonts);
    const QImage logo = listing.Report.PreparedPages().Images.front();
    // Texts, fonts and picture have been copied out by now, and the page count was read above, so
    // the prepared pages can be released before the bare runs.
    listing.Report.PreparedPages().Clear();
    double bareTime = 0;
    const int bareRuns = int(state.iterations());
    for (int i = 0; i < bareRuns; ++i) {
        const auto t0 = Clock::now();
        DrawBare(bare, fonts, logo, Target("bare.pdf"));
        bareTime += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    bareTime /= bareRuns;

    state.counters["pages"] = pages;
    state.counters["pages/s"] = pages / engine;
    // For example, 0.5 s for 10000 rows is 50 microseconds a row.
    state.counters["us/row"] = engine * 1e6 / rows;
    state.counters["prepare_ms"] = prepare * 1e3;
    state.counters["bare_ms"] = bareTime * 1e3;
    state.counters["bare_pages/s"] = pages / bareTime;
    // Above 1 the engine takes longer than the bare drawing.
    state.counters["x_bare"] = engine / bareTime;
    state.counters["rss_data_MB"] = rssBefore;
    state.counters["peak_rss_MB"] = peak;
}

// Sizes go upwards because the peak never falls within a process. The fixed iteration count keeps
// the library from calling the function again with growing counts to find one.
BENCHMARK(Listing_Pdf)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Listing_Pdf)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    PinLocalTimeZone();
    // The platform is chosen when QApplication is constructed, so the default must be set before
    // it. A value already in the environment wins, and without one no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("qt", qVersion());
    int rc = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        // The cast gives null for exceptions of other kinds, which then report through what().
        const auto* k = dynamic_cast<const Exception*>(&e);
        std::fprintf(stderr, "bench_listing: %s\n", k ? qPrintable(k->Message()) : e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    return rc;
}
