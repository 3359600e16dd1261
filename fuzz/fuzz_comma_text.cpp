// Comma text, both ways, on any input: reading never fails, and writing what was read then
// reading it again gives the same items (empty items included); any list of items written and
// read back is the same list.
#include "rtl/StringList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool ok, const char* what, const QString& input) {
    if (ok)
        return;
    std::fprintf(stderr, "%s for: %s\n", what, input.toUtf8().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    TStringList read;
    read.SetCommaText(text);
    TStringList again;
    again.SetCommaText(read.CommaText());
    Check(again.Items() == read.Items(), "read, write, read changed the items", text);

    // The same bytes as a list of items: split at the byte 0x1F, which then never occurs inside one.
    TStringList items(text.split(QChar(0x1F)));
    TStringList back;
    back.SetCommaText(items.CommaText());
    Check(back.Items() == items.Items(), "write, read changed the items", text);
    return 0;
}
