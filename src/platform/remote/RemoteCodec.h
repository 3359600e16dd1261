#pragma once
// The body of every request and answer of the network transport, in CBOR (RFC 8949): a typed,
// self-delimiting binary form that Qt Core writes and reads, so a value arrives with the type it
// left with (an integer stays an integer, a date a date) and nothing is parsed from text.
//
// Every message is one CBOR array of fixed positions; cell values map as
//   invalid (unassigned) -> undefined      null -> null        bool -> bool
//   integers -> integer    double -> float     QString -> text   QByteArray -> bytes
//   QDateTime -> tag 1 (seconds since the epoch; a float when there are milliseconds)
//   QDate -> tag 1004 ("yyyy-MM-dd")   QVariantList -> array
//   a platform variant array -> tag 40100 around [low bound, [items]]
// Decoding checks the shape of everything it reads and raises ERemoteFormatError with a message
// saying what was wrong, never crashes or guesses on bad input.
#include "remote/RemoteProtocol.h"
#include "rtl/SysUtils.h"

#include <QByteArray>

class ERemoteFormatError : public EServerError {
public:
    using EServerError::EServerError;
};

struct TLoginRequest {
    QString User;
    QString Password;
};

// The login's answer: what the caller learns, and the session's secret that every later request
// carries.
struct TLoginAnswer {
    TLoginResult Result;
    QByteArray Secret;
};

struct TCallRequest {
    QString Method;
    QVariantList Args;
};

// A refusal: which platform error to raise on the calling side, and its message.
struct TRemoteError {
    bool Database = false; // EDatabaseError rather than EServerError
    QString Message;
};

// Over HTTP every request is a POST to /<server name>/<operation> with a CBOR body; every call
// after the login carries the session's secret as "Authorization: Bearer <base64url>". An answer
// other than 200 carries a TRemoteError.
namespace RemoteOps {
inline constexpr const char* Login = "login";
inline constexpr const char* Logout = "logout";
inline constexpr const char* Companies = "companies";
inline constexpr const char* Records = "records";
inline constexpr const char* Apply = "apply";
inline constexpr const char* Call = "call";
inline constexpr const char* ContentType = "application/cbor";
} // namespace RemoteOps

namespace RemoteCodec {

QByteArray Encode(const TLoginRequest& v);
QByteArray Encode(const TLoginAnswer& v);
QByteArray Encode(const std::vector<TCompanyItem>& v);
QByteArray Encode(const TRecordsRequest& v);
QByteArray Encode(const TDataPacket& v);
QByteArray Encode(const TApplyRequest& v);
QByteArray Encode(const TApplyResult& v);
QByteArray Encode(const TCallRequest& v);
QByteArray Encode(const QVariantList& callArgs);
QByteArray Encode(const TRemoteError& v);

void Decode(const QByteArray& data, TLoginRequest& v);
void Decode(const QByteArray& data, TLoginAnswer& v);
void Decode(const QByteArray& data, std::vector<TCompanyItem>& v);
void Decode(const QByteArray& data, TRecordsRequest& v);
void Decode(const QByteArray& data, TDataPacket& v);
void Decode(const QByteArray& data, TApplyRequest& v);
void Decode(const QByteArray& data, TApplyResult& v);
void Decode(const QByteArray& data, TCallRequest& v);
void Decode(const QByteArray& data, QVariantList& callArgs);
void Decode(const QByteArray& data, TRemoteError& v);

template <class T> T Decoded(const QByteArray& data) {
    T v{};
    Decode(data, v);
    return v;
}

} // namespace RemoteCodec
