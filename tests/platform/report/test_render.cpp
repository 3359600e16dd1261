// The renderer: bands and page breaks, expressions, variables, stretching, tags, and the walk over
// the dataset.
#include "ReportTestSupport.h"
#include "report/ReportPainter.h"
#include "rtl/SysUtils.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Prepares reports over small datasets and checks the resulting pages: where rows break, what text
// and typed value each object holds, how bands grow and what ink is drawn. Most tests build a
// TItemsReport, change its data, template or events, call PrepareReport, and then look up prepared
// objects by their source's name. PrepareReport(true) replaces the pages, so objects must be
// looked up again after it. Dump turns pages into one line per object so that whole results
// compare as lists, while InkHeightMm measures what the painter really draws.
QStringList Dump(const TPreparedPages& pages) {
    // The text and the value go in through one arg call, which fills both markers at once, so a
    // "%8" inside a text is not replaced by the value.
    QStringList out;
    for (int p = 0; p < pages.Count(); ++p)
        for (const TPreparedObject& o : pages.Pages[size_t(p)].Objects)
            out << QStringLiteral("%1 %2 %3,%4 %5x%6 %7 %8")
                       .arg(p)
                       .arg(pages.SourceOf(o).Name)
                       .arg(o.Rect.left())
                       .arg(o.Rect.top())
                       .arg(o.Rect.width())
                       .arg(o.Rect.height())
                       .arg(o.Text, o.Value.toString());
    return out;
}

// RowsPerPage has one entry per expected page, so its length is also the page count: {16, 0} means
// two pages, the second without rows.
struct TBreakCase {
    const char* Name;
    int Rows;
    std::vector<int> RowsPerPage; // the summary on the last page
};

class PageBreaks : public testing::TestWithParam<TBreakCase> {};

TEST_P(PageBreaks, RowsFillPagesAndEveryPageHasHeaderNumberAndFooter) {
    TItemsReport r(GetParam().Rows);
    ASSERT_TRUE(r.Report.PrepareReport(true));
    const auto& expected = GetParam().RowsPerPage;
    // Must be fatal, because the loop indexes the expected counts by page.
    ASSERT_EQ(r.Pages().Count(), int(expected.size()));
    int sofar = 0;
    for (int p = 0; p < r.Pages().Count(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(r.Text(p, "Page"), QStringLiteral("Page %1").arg(p + 1));
        EXPECT_EQ(r.Text(p, "Title"), "Items of nobody");
        EXPECT_EQ(r.Count(p, "Id"), expected[size_t(p)]);
        // The footer prints a running total, not the page's own count: 40 rows give 16, 32 and 40.
        sofar += expected[size_t(p)];
        EXPECT_EQ(r.Text(p, "Foot"), QStringLiteral("So far %1").arg(sofar));
        EXPECT_EQ(r.Pages().Find(p, "Line")->Rect.top(), 190); // the footer at the page's bottom
        const bool last = p == r.Pages().Count() - 1;
        EXPECT_EQ(r.Count(p, "Count"), last ? 1 : 0);
        for (const TPreparedObject& o : r.Pages().Pages[size_t(p)].Objects)
            if (r.Pages().SourceOf(o).BandKind == TBandKind::MasterData ||
                r.Pages().SourceOf(o).BandKind == TBandKind::ReportSummary) {
                // Rows and summary are 10 mm high, so a last row at 180 ends exactly on the footer
                // at 190. The tiny tolerance absorbs floating-point error in the sums.
                EXPECT_LE(o.Rect.top() + 10, 190.0 + 1e-9);
            }
    }
    EXPECT_EQ(r.Text(r.Pages().Count() - 1, "Count"), QStringLiteral("Rows: %1").arg(GetParam().Rows));
    EXPECT_EQ(r.Report.BandCount("Rows"), GetParam().Rows);
}

// The top margin of 10 and the header of 20 put the first row at 30, and the footer starts at 190,
// which leaves 160 mm or 16 bands of 10 mm. The summary needs one of those places: 15 rows and the
// summary fit together, while 16 rows push the summary to a page of its own.
const TBreakCase kBreaks[] = {
    {"NoRows", 0, {0}},
    {"OneRow", 1, {1}},
    {"RowsAndSummaryFillAPage", 15, {15}},
    {"SummaryGoesToANewPage", 16, {16, 0}},
    {"OneRowOver", 17, {16, 1}},
    {"ThreePages", 40, {16, 16, 8}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PageBreaks, testing::ValuesIn(kBreaks),
                         [](const testing::TestParamInfo<TBreakCase>& i) {
                             // gtest builds the test's name from this, so each case needs a unique
                             // name of letters and digits.
                             return std::string(i.param.Name);
                         });

TEST(Render, FieldsPrintTheirDisplayTextAndKeepTheirTypedValue) {
    TItemsReport r(2);
    r.Report.PrepareReport(true);
    const auto prices = r.Pages().FindAll("Price");
    ASSERT_EQ(prices.size(), 2u);
    EXPECT_EQ(prices[0]->Text, "1.5");
    // The value stays a double beside the formatted text, so code that reads prepared pages need
    // not parse "1.5" back.
    EXPECT_EQ(prices[0]->Value.typeId(), QMetaType::Double);
    EXPECT_EQ(r.Pages().FindAll("Sold")[1]->Text, "02/01/2024");
    EXPECT_EQ(r.Pages().FindAll("Sold")[1]->Value.toDateTime().date(), QDate(2024, 1, 2));
    // Row counts from 1, so the second object found belongs to row 2.
    EXPECT_EQ(r.Pages().FindAll("Id")[1]->Row, 2);
    // Band-relative places become page places: margin 10, header 20.
    EXPECT_EQ(prices[1]->Rect, QRectF(94, 40, 20, 8));
}

TEST(Render, TheValueEventAnswersVariablesAndWhatItLeavesIsTheEngines) {
    // Twenty rows take two pages, so the header, and with it the variable, is evaluated twice.
    TItemsReport r(20);
    QStringList asked;
    r.Report.OnGetValue = [&](const QString& name, QVariant& value) {
        asked << name;
        if (name == u"Who")
            value = QStringLiteral("me");
    };
    r.Report.PrepareReport(true);
    EXPECT_EQ(r.Text(0, "Title"), "Items of me");
    EXPECT_EQ(asked, (QStringList{"Who", "Who"})); // once per header printed
    // A handler that leaves the value alone is no answer, so the engine falls back to its own
    // value for Who.
    r.Report.OnGetValue = [](const QString&, QVariant&) {};
    r.Report.PrepareReport(true);
    EXPECT_EQ(r.Text(0, "Title"), "Items of nobody");

    // The edit acts on the loaded template, so the next prepare picks it up. [Empty] prints as
    // nothing and is not an error, while [Nope] gets its value from the event.
    r.Report.Template().Bands[0].Objects[0].Text = QStringLiteral("[Empty]|[Nope]");
    r.Report.OnGetValue = [](const QString& name, QVariant& value) {
        if (name == u"Nope")
            value = 7.25; // a value the event gives prints as numbers print
    };
    r.Report.PrepareReport(true);
    EXPECT_EQ(r.Text(0, "Title"), "|7.25");
}

struct TBadText {
    const char* Name;
    const char* Text;
    const char* Message;
};

class BadText : public testing::TestWithParam<TBadText> {};

TEST_P(BadText, FailsThePrepareNamingTheObject) {
    TItemsReport r(3);
    // This is the Name object of the row band, so the error appears while rows are printed and
    // must name that object.
    r.Report.Template().Bands[1].Objects[1].Text = QString::fromUtf8(GetParam().Text);
    try {
        r.Report.PrepareReport(true);
        // FAIL returns from the test body, so a prepare that wrongly succeeds never reaches the
        // handler.
        FAIL() << "prepared";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("objeto Name")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8(GetParam().Message))) << e.Message().toStdString();
    }
    // The failure must leave the dataset open, as it was before the prepare.
    EXPECT_TRUE(r.DataSet->Active());
}

// Message is only a part of the expected text, matched as a substring. COUNT(Detail) fails because
// the template's data band is called Rows.
const TBadText kBadTexts[] = {
    {"UnknownField", "[Data.\"NOPE\"]", "no tiene el campo \"NOPE\""},
    {"UnknownVariable", "[Nobody]", "variable o expresión desconocida \"[Nobody]\""},
    {"UnclosedBracket", "x [Data.NAME", "falta \"]\""},
    {"CountOfAnUnknownBand", "[COUNT(Detail)]", "COUNT de una banda de datos desconocida"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BadText, testing::ValuesIn(kBadTexts),
                         [](const testing::TestParamInfo<TBadText>& i) { return std::string(i.param.Name); });

TEST(Render, TheWalkLeavesTheCurrentRowAndRaisesNoScroll) {
    TItemsReport r(5);
    r.DataSet->SetRecNo(3);
    int scrolls = 0;
    // Attached after SetRecNo, so the test's own move is not counted and a nonzero count can only
    // come from the walk.
    r.DataSet->AfterScroll = [&](TDataSet*) { ++scrolls; };
    r.Report.PrepareReport(true);
    EXPECT_EQ(r.DataSet->RecNo(), 3);
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(r.Pages().FindAll("Name")[4]->Text, "Item 5");
}

TEST(Render, AnInactiveDatasetIsOpenedAndLeftOpenUnlessToldToClose) {
    TItemsReport r(0);
    r.DataSet = Items(2, false);
    // The report's dataset object still refers to the earlier dataset, so it has to be pointed at
    // the new one before preparing.
    r.Data.SetDataSet(r.DataSet.get());
    r.Report.PrepareReport(true);
    EXPECT_TRUE(r.DataSet->Active());
    EXPECT_EQ(r.Report.BandCount("Rows"), 2);
    // The first run left the dataset open, so this also shows that the flag closes a dataset that
    // was already open when the run began.
    r.Data.CloseDataSource = true;
    r.Report.PrepareReport(true);
    EXPECT_FALSE(r.DataSet->Active());
}

TEST(Render, CalculatedFieldsAreReadAsTheDatasetKeepsThem) {
    auto ds = std::make_unique<TDataSet>();
    auto* id = new TIntegerField(ds.get());
    id->SetFieldName("ID");
    auto* name = new TStringField(ds.get());
    name->SetFieldName("NAME");
    name->SetSize(40);
    auto* label = new TStringField(ds.get());
    label->SetFieldName("LABEL");
    label->SetSize(40);
    label->SetFieldKind(TFieldKind::fkCalculated);
    int calcs = 0;
    ds->OnCalcFields = [&](TDataSet*) {
        ++calcs;
        label->SetAsString(QStringLiteral("#") + id->AsString());
    };
    // Only ID and NAME have data columns. LABEL is calculated, so its value comes from
    // OnCalcFields alone.
    ds->SetData({ItemColumn("ID", TFieldType::ftInteger), ItemColumn("NAME", TFieldType::ftString, 40)},
                {{1, QStringLiteral("a")}, {2, QStringLiteral("b")}, {3, QStringLiteral("c")}});
    ds->Open();
    TfrxReport report(nullptr);
    report.LoadFromData(ItemsTemplate(), "items.json");
    // Drops the objects after these two, since this dataset has only ID, NAME and LABEL to print.
    report.Template().Bands[1].Objects.resize(2); // ID and NAME only
    // LABEL appears twice, so three rows over two runs read it twelve times, against the three
    // calculations allowed below.
    report.Template().Bands[1].Objects[1].Text = QStringLiteral("[Data.LABEL] [Data.LABEL] [Data.NAME]");
    TfrxDBDataset data(nullptr);
    // Must match the name used in the template's expressions and in the row band's "dataset", or
    // the fields are not found.
    data.UserName = QStringLiteral("Data");
    data.SetDataSet(ds.get());
    report.AddDataSet(&data);
    // Reset after Open, so that only calculations made during the two runs count.
    calcs = 0;
    report.PrepareReport(true);
    report.PrepareReport(true);
    QStringList texts;
    for (const TPreparedObject* o : report.PreparedPages().FindAll("Name"))
        texts << o->Text;
    EXPECT_EQ(texts, (QStringList{"#1 #1 a", "#2 #2 b", "#3 #3 c"}));
    // At most once per row over both runs, however many objects read the field.
    EXPECT_LE(calcs, 3);
}

TEST(Render, AStretchingBandGrowsWithItsTextAndPushesTheRowsBelow) {
    TItemsReport r(3);
    r.DataSet->SetRecNo(2);
    r.DataSet->Edit();
    r.DataSet->FieldByName(u"NAME")->SetAsString(QStringLiteral("Word ").repeated(8).trimmed());
    r.DataSet->Post();
    r.Report.PrepareReport(true);
    const auto names = r.Pages().FindAll("Name");
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0]->Rect.height(), 8);
    EXPECT_GT(names[1]->Rect.height(), 8); // eight words do not fit 60 mm at 10 pt
    // The band is 10 mm high for an object of 8, and it grows by whatever the text adds: a text 16
    // mm high would put the next row 10 + 16 - 8 = 18 mm below.
    EXPECT_DOUBLE_EQ(names[2]->Rect.top() - names[1]->Rect.top(), 10 + names[1]->Rect.height() - 8);

    r.Report.Template().Bands[1].Stretch = false;
    r.Report.PrepareReport(true);
    // Looked up again because the prepare replaced the pages that the earlier pointers refer to.
    const auto fixed = r.Pages().FindAll("Name");
    EXPECT_EQ(fixed[1]->Rect.height(), 8);
    EXPECT_EQ(fixed[2]->Rect.top() - fixed[1]->Rect.top(), 10);
}

TEST(Render, TagsAreDrawnAndValuesInsideThemStayText) {
    TItemsReport r(1);
    r.DataSet->Edit();
    // The value looks like markup on purpose. It must be escaped when it goes into a tagged text,
    // or its <b> would turn on bold instead of being printed.
    r.DataSet->FieldByName(u"NAME")->SetAsString(QStringLiteral("A<b>&"));
    r.DataSet->Post();
    TReportObject& name = r.Report.Template().Bands[1].Objects[1];
    name.Text = QStringLiteral("<b>[Data.NAME]</b> <font color=\"#ff0000\">RED RED RED</font>");
    name.Style.HtmlTags = true;
    r.Report.PrepareReport(true);
    const TPreparedObject* o = r.Pages().Find(0, "Name");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Text, "<b>A&lt;b&gt;&amp;</b> <font color=\"#ff0000\">RED RED RED</font>");
    EXPECT_EQ(r.Pages().PlainText(*o), "A<b>& RED RED RED");

    // Four pixels per millimetre for a page of 148 x 210 mm, the same scale that is passed to
    // DrawPage.
    QImage page(148 * 4, 210 * 4, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&page);
        TReportPainter(r.Pages()).DrawPage(painter, 0, 4);
    }
    int red = 0;
    for (int y = int(o->Rect.top() * 4); y < int(o->Rect.bottom() * 4); ++y)
        for (int x = int(o->Rect.left() * 4); x < int(o->Rect.right() * 4); ++x) {
            const QRgb p = page.pixel(x, y);
            // Counts clearly red pixels only. Black text and white paper fail the test, as do the
            // pale edges of smoothed letters.
            red += qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90 ? 1 : 0;
        }
    EXPECT_GT(red, 20);
}

TEST(Render, PreparingWithoutClearingAddsTheNewPagesAfterTheOld) {
    TItemsReport r(20);
    r.Report.PrepareReport(true);
    const QStringList first = Dump(r.Pages());
    r.Report.PrepareReport(false);
    // Twenty rows make two pages, so the second run brings the count to four and the Id objects to
    // 40.
    ASSERT_EQ(r.Pages().Count(), 4);
    EXPECT_EQ(r.Pages().FindAll("Id").size(), 40u);
    // Page numbers restart with each run, so the third page is again "Page 1".
    EXPECT_EQ(r.Text(2, "Page"), "Page 1");
    r.Report.PrepareReport(true);
    EXPECT_EQ(Dump(r.Pages()), first);
}

// The height in millimetres of the ink inside rect (mm) of a page drawn at pxPerMm.
double InkHeightMm(const TPreparedPages& pages, const QRectF& rect, double pxPerMm) {
    // Rounded up so that a fraction of a pixel does not cut off the page's edge.
    QImage page(int(std::ceil(pages.Pages[0].Width * pxPerMm)),
                int(std::ceil(pages.Pages[0].Height * pxPerMm)), QImage::Format_RGB32);
    // The image reports 96 dots per inch at any scale, so the zoom reaches the painter only
    // through pxPerMm.
    page.setDotsPerMeterX(96 / 0.0254);
    page.setDotsPerMeterY(96 / 0.0254);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.setRenderHint(QPainter::Antialiasing);
        TReportPainter(pages).DrawPage(painter, 0, pxPerMm);
    }
    int top = -1, bottom = -1;
    for (int y = int(rect.top() * pxPerMm); y < int(rect.bottom() * pxPerMm); ++y)
        for (int x = int(rect.left() * pxPerMm); x < int(rect.right() * pxPerMm); ++x)
            if (qGray(page.pixel(x, y)) < 160) {
                // The first dark line sets the top and each later one moves the bottom. One dark
                // pixel is enough for a line, hence the break.
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : (bottom - top + 1) / pxPerMm;
}

TEST(Render, AHeadingThatFitsOnOneLineOnPaperKeepsOneLineAtEveryZoom) {
    // The listing's tightest column heading: its text fills its frame on paper, and the preview
    // must not wrap it onto a second line (cut by the frame) when the user zooms out or in.
    TPreparedPages pages;
    TObjectSource heading;
    heading.Name = QStringLiteral("Memo8");
    heading.Style.FontSize = 9;
    heading.Style.Bold = true;
    heading.Style.HAlign = THAlign::Center;
    heading.Style.VAlign = TVAlign::Center;
    pages.Sources.push_back(heading);
    TPreparedPage page;
    page.Width = 60;
    page.Height = 20;
    TPreparedObject text;
    text.Rect = QRectF(10, 5, 22, 8);
    text.Text = QStringLiteral("Nro. Contrato");
    page.Objects.push_back(text);
    pages.Pages.push_back(page);

    const double paper = 600 / 25.4; // as the PDF is drawn
    const double oneLine = InkHeightMm(pages, text.Rect, paper);
    // Nine points are about 3.2 mm, so one line's ink must fall between these bounds. This rules
    // out a blank drawing or a wrapped one as the reference.
    ASSERT_GT(oneLine, 1.5);
    ASSERT_LT(oneLine, 4.0) << "one line of 9 points on paper";
    for (int zoom : {50, 75, 80, 90, 100, 110, 125, 150, 200}) {
        // At 100 % this is 96 / 25.4, about 3.78 pixels per millimetre.
        const double pxPerMm = zoom / 100.0 * 96 / 25.4;
        // The 40 % is for pixel rounding, as one pixel is about 0.53 mm at 50 %. A second line
        // would add far more than that.
        EXPECT_LT(InkHeightMm(pages, text.Rect, pxPerMm), oneLine * 1.4) << "at " << zoom << " %";
    }
}

TEST(PreparedPagesFile, SavedPagesLoadAsTheyWere) {
    TItemsReport r(20);
    r.Report.PrepareReport(true);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    r.Pages().SaveToStream(buffer);
    // Writing leaves the position at the end, so loading would find nothing without going back.
    buffer.seek(0);
    TPreparedPages loaded;
    loaded.LoadFromStream(buffer);
    EXPECT_EQ(Dump(loaded), Dump(r.Pages()));
    // Dump shows only sources that some object uses, so the number of sources is compared as well.
    EXPECT_EQ(loaded.Sources.size(), r.Pages().Sources.size());

    // One input is unreadable from the start and the other breaks off halfway, when part of the
    // pages may already have been read.
    for (const QByteArray& junk :
         {QByteArray("not pages at all"), buffer.data().left(buffer.data().size() / 2)}) {
        QBuffer bad;
        // QBuffer ignores setData once it is open, so the data goes in first.
        bad.setData(junk);
        bad.open(QIODevice::ReadOnly);
        EXPECT_THROW(loaded.LoadFromStream(bad), Exception);
    }
    EXPECT_EQ(Dump(loaded), Dump(r.Pages())); // a failed load keeps what was there
}

} // namespace
