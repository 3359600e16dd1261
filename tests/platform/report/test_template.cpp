// Templates: what a broken one says, and that a good one reads as written.
#include "ReportTestSupport.h"
#include "report/ReportTemplate.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace {

// Feeds JSON text to LoadReportTemplate and checks both outcomes. The broken templates sit in a
// table whose entries each run as a separate test: the loader must throw an Exception whose
// message names the template and contains the expected part. The last test loads the shared items
// template with extra style attributes and checks that the page, bands, styles and variables come
// out as written, with the engine's defaults where nothing is given.
struct TBadTemplate {
    const char* Name;
    const char* Json;
    const char* Message; // a part of the error's message
};

class BadTemplate : public testing::TestWithParam<TBadTemplate> {};

TEST_P(BadTemplate, IsRefusedWithWhatIsWrong) {
    try {
        // The first argument is the JSON itself. The second is the name that the error message has
        // to quote.
        LoadReportTemplate(GetParam().Json, QStringLiteral("t.json"));
        // Returns from the test body, so an accepted template is reported here and skips the
        // handler.
        FAIL() << "accepted";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("t.json")) << e.Message().toStdString();
        // The expected parts contain accented letters, so they are decoded as UTF-8 before the
        // comparison.
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8(GetParam().Message))) << e.Message().toStdString();
    }
}

// Some messages also say where the fault is, as in "B.O" for object O of band B. In
// MarginsFillThePage two margins of 50 use up a whole side of 100 and leave 0 for the bands, which
// is refused just as a negative rest would be.
const TBadTemplate kBad[] = {
    {"NotJson", "{\"bands\": [", "JSON inválido"},
    {"NotAnObject", "[1, 2]", "se esperaba un objeto JSON"},
    {"UnknownBandKind", R"({"bands": [{"name": "B", "kind": "Detail"}]})", "clase de banda \"Detail\""},
    {"MasterWithoutDataset", R"({"bands": [{"name": "M", "kind": "MasterData"}]})", "M: falta \"dataset\""},
    {"TwoHeaders", R"({"bands": [{"name": "A", "kind": "PageHeader"}, {"name": "B", "kind": "PageHeader"}]})",
     "una sola banda"},
    {"UnknownObjectKind",
     R"({"bands": [{"name": "B", "kind": "PageHeader", "objects": [{"name": "O", "kind": "barcode"}]}]})",
     "clase de objeto \"barcode\""},
    {"NegativeWidth",
     R"({"bands": [{"name": "B", "kind": "PageHeader", "objects": [{"name": "O", "kind": "text", "width": -1}]}]})",
     "B.O: \"width\" debe ser un número no negativo"},
    {"UnknownColour",
     R"({"bands": [{"name": "B", "kind": "PageHeader", "objects": [{"name": "O", "kind": "text", "color": "blurple"}]}]})",
     "color desconocido \"blurple\""},
    {"PictureWithoutField",
     R"({"bands": [{"name": "B", "kind": "PageHeader", "objects": [{"name": "P", "kind": "picture"}]}]})",
     "una imagen necesita"},
    {"BadAlignment",
     R"({"bands": [{"name": "B", "kind": "PageHeader", "objects": [{"name": "O", "kind": "text", "halign": "middle"}]}]})",
     "halign \"middle\""},
    {"MarginsFillThePage", R"({"page": {"width": 100, "height": 100, "margins": [50, 0, 50, 0]}})",
     "los márgenes no dejan lugar"},
    {"ZeroFontSize",
     R"({"bands": [{"name": "B", "kind": "PageHeader", "objects": [{"name": "O", "kind": "text", "size": 0}]}]})",
     "tamaño de la fuente"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BadTemplate, testing::ValuesIn(kBad),
                         [](const testing::TestParamInfo<TBadTemplate>& i) {
                             // The name becomes part of the test's name in gtest, so it must be
                             // unique within the table.
                             return std::string(i.param.Name);
                         });

TEST(Template, ReadsPageBandsObjectsAndStyles) {
    // The argument begins with a comma because it is spliced into the attributes of an object in
    // the template. The checks below find it on the second object of the row band.
    const TReportTemplate t = LoadReportTemplate(ItemsTemplate(R"(, "bold": true, "color": "navy",
        "halign": "center", "valign": "bottom", "margins": [null, 1.5])"),
                                                 QStringLiteral("items.json"));
    EXPECT_EQ(t.Name, "Items");
    // The page is 148 mm wide with side margins of 10, so 128 is left for the bands.
    EXPECT_DOUBLE_EQ(t.Page.BandWidth(), 128);
    ASSERT_EQ(t.Bands.size(), 4u);
    const TReportBand* rows = t.FindBand(TBandKind::MasterData);
    // Fatal, because the checks that follow go through this pointer.
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->DataSet, "Data");
    EXPECT_TRUE(rows->Stretch);
    const TObjectStyle& s = rows->Objects[1].Style;
    EXPECT_TRUE(s.Bold);
    EXPECT_EQ(s.Color, QColor(0, 0, 128));
    EXPECT_EQ(s.HAlign, THAlign::Center);
    EXPECT_EQ(s.VAlign, TVAlign::Bottom);
    // Compared with a default-constructed style and not with a number, so the check still holds if
    // the engine's default changes.
    EXPECT_DOUBLE_EQ(s.MarginX, TObjectStyle{}.MarginX); // null keeps the engine's own
    EXPECT_DOUBLE_EQ(s.MarginY, 1.5);
    EXPECT_EQ(rows->Objects[1].Style.FontName, "Arial"); // the engine's default font
    ASSERT_EQ(t.Variables.size(), 3u);
    // Categories share one list with the ordinary variables, so code that walks the list has to
    // tell them apart with IsCategory.
    EXPECT_TRUE(t.Variables[0].IsCategory());
    EXPECT_FALSE(t.Variables[1].IsCategory());
}

} // namespace
