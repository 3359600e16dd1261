#pragma once
// The settings of the window's two lookup buttons (what the window's definition holds for them).
class TFrmNmConbp;

void ConfigurarBusquedas(TFrmNmConbp& frm);
