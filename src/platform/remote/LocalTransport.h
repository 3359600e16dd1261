#pragma once
// The "local" transport: an application server living in this process, either registered by
// name (linked in) or loaded from lib<ServerName>.so beside the platform library.
#include "remote/RemoteProtocol.h"

// The factory registered under serverName, or an empty one.
TLocalServerFactory FindRegisteredLocalServer(const QString& serverName);

// A server name may only name a library, never a path: letters, digits, '.', '_' and '-'.
bool IsValidLocalServerName(const QString& serverName);

// The folder server libraries are loaded from: $KPLATFORM_SERVER_DIR when set, else the folder
// of the binary that holds this code (libkplatform.so in an installed layout).
QString LocalServerFolder();

std::unique_ptr<IAppServer> ConnectLocalServer(const TConnectionTarget& target);
