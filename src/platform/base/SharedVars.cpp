/*
 * Defines the storage for the process-wide values that the host, forms and modules share; strings
 * start empty, the list pointer null and the byte zero.
 */
#include "SharedVars.h"

QString gStParSrv;
QString gStParUsu;
QString gStParPas;
QString gStParEmp;
QString gStParHpv;
QString gStAliasCnx;
QString gStProtocolo;
QString gStServerGUID;
QString gStServerName;
QString gStServerGUIDNet;
QString gStServerNameNet;
QString gStPublicKeyToken;
QString gStVersionCliente;
QString gStFechaCliente;
TStringList* gSlParams = nullptr;

QString gStNombProg;
QString gStCampoLlave;
std::uint8_t gByParametro = 0;

QString gStCodiUsua;
QString gStTipoUsuario;
QString gStPassUsua;
QString gStCodiEmpr;
