#pragma once
// The base package's shared variables: one instance per process, inside libkplatform.so, so the
// host, the base form and every loaded module see the same values.
#include <QString>
#include <cstdint>

class TStringList;

// Written by a module's load from the host's values.
extern QString gStParSrv;        // server
extern QString gStParUsu;        // user
extern QString gStParPas;        // password: kept here only, never logged or shown
extern QString gStParEmp;        // company
extern QString gStParHpv;        // extra parameters
extern QString gStAliasCnx;      // connection alias
extern QString gStProtocolo;     // protocol
extern QString gStServerGUID;    // class identifier of the module's application server
extern QString gStServerName;    // programmatic name of that server
extern QString gStServerGUIDNet; // identity of the server's .NET variant
extern QString gStServerNameNet;
extern QString gStPublicKeyToken;
extern QString gStVersionCliente; // client version
extern QString gStFechaCliente;   // client date
// The extra parameters as a list; created anew by each split, never freed by the module.
extern TStringList* gSlParams;

// Written by a window just before the base form's creation.
extern QString gStNombProg;   // program code
extern QString gStCampoLlave; // key field of the program's table
extern std::uint8_t gByParametro;

// Written by the base form's login (and by a company change's server call).
extern QString gStCodiUsua;    // user code
extern QString gStTipoUsuario; // user type
extern QString gStPassUsua;    // the user's password, for calls that must present it
extern QString gStCodiEmpr;    // the user's company, as text
