// The network server's request decoder: any bytes as the body of any operation. Decoding either
// gives a message or raises ERemoteFormatError; a message decoded once encodes and decodes again
// to the same shape.
#include "remote/RemoteCodec.h"

#include <cstdint>
#include <cstdlib>

namespace {

template <class T> void Exercise(const QByteArray& body, size_t (*shape)(const T&)) {
    T first;
    try {
        RemoteCodec::Decode(body, first);
    } catch (const ERemoteFormatError&) {
        return;
    }
    const auto second = RemoteCodec::Decoded<T>(RemoteCodec::Encode(first));
    if (shape(second) != shape(first))
        std::abort(); // a decoded message must survive its own round trip
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the operation, as the request's path does on the server.
    const QByteArray body(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 5) {
    case 0:
        Exercise<TLoginRequest>(
            body, [](const TLoginRequest& v) { return size_t(v.User.size() + v.Password.size()); });
        break;
    case 1:
        Exercise<TRecordsRequest>(body, [](const TRecordsRequest& v) { return v.Params.size(); });
        break;
    case 2:
        Exercise<TApplyRequest>(
            body, [](const TApplyRequest& v) { return v.Delta.Rows.size() * 1000 + v.Delta.Fields.size(); });
        break;
    case 3:
        Exercise<TCallRequest>(body, [](const TCallRequest& v) { return size_t(v.Args.size()); });
        break;
    default:
        Exercise<TDataPacket>(body,
                              [](const TDataPacket& v) { return v.Rows.size() * 1000 + v.Fields.size(); });
        break;
    }
    return 0;
}
