#pragma once
// The "http" and "https" transports: an application server in another process, reached at the
// target's address ("host:port") over HTTP/1.1 with keep-alive. Every call is one request whose
// body is the CBOR of RemoteCodec; the login's session secret goes with every later call.
//
// HTTPS checks the server's certificate and name against the system's certificate authorities,
// or against the file $KNMCONBP_TLS_CA when it is set (a private authority of the installation).
#include "remote/RemoteProtocol.h"

// "https" when tls. EServerError for an address that is not host[:port].
std::unique_ptr<IAppServer> ConnectHttpServer(const TConnectionTarget& target, bool tls);
