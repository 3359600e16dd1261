#pragma once
// Comma text as the client reads and writes it: items separated by commas and, outside double
// quotes, by blanks; an item in double quotes keeps its commas and blanks, "" stands for ".
#include <QStringList>

namespace knmconbp {

QStringList ReadCommaText(const QString& text);
QString WriteCommaText(const QStringList& items);

} // namespace knmconbp
