#pragma once
// The module's boundary: the twelve exports (declared in include/KNmConbp.h), the load and the
// unload of the three objects, and the splitter of the host's extra parameters.
#include "include/KNmConbp.h"

#include <QPointer>
#include <QString>

class TFrmNmConbp;

// A second reference to the main window, for the resize exports and the load's result. It reads
// empty once the window is freed, so a resize after an unload is harmless.
extern QPointer<TFrmNmConbp> gFrmPrograma;

// Cuts the extra-parameter text into gSlParams (items separated by blanks, double quotes group a
// value) and leaves in Parametros the first item that begins with AND, or the empty text.
void SepararParametros(QString& Parametros);
