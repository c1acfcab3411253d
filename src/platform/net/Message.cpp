/*
 * Converts requests and replies to and from CBOR maps. A request holds id, method and params; a
 * reply holds id and either result, with an optional packet and the by-reference values in refs,
 * or error, with code and message. Both decoders accept the keys in any order, skip unknown ones
 * and refuse repeated ones. DecodeRequest reports failures as BadRequest, with a code and the id
 * if it was already read, while DecodeReply lets the parse error through.
 */
#include "platform/net/Message.h"

#include "platform/core/Errors.h"
#include "platform/data/CborCursor.h"
#include "platform/data/CborWriter.h"

#include <limits>

namespace zul::net {
namespace {

constexpr qsizetype kMaxMethodChars = 256;
constexpr qsizetype kMaxKeyChars = 64;
constexpr qsizetype kMaxMessageChars = 8192;

[[noreturn]] void bad(const QString& why) {
    throw EParseError(QStringLiteral("Mensagem inválida: %1").arg(why));
}

// what() names the value in a failure's message; it is only called when one fails, so a
// request's arguments are read without formatting a name for each.
template <class What> Value readValue(CborCursor& r, const FrameLimits& limits, const What& what) {
    switch (r.PeekMajor()) {
    case CborCursor::Unsigned:
    case CborCursor::Negative:
        return r.ReadInteger();
    case CborCursor::Text: {
        // The copy is a bookmark: the failed read may have moved r, and the second attempt has to
        // start at the same head.
        const CborCursor from = r;
        try {
            return r.ReadText(qsizetype(limits.maxStringBytes), QString());
        } catch (const EParseError&) {
            r = from; // read again, to fail with the value's name
            return r.ReadText(qsizetype(limits.maxStringBytes), what());
        }
    }
    case CborCursor::Simple: {
        // Floats share this major type with booleans and null. Peek leaves the byte unread because
        // ReadFloat needs it, whereas the one-byte values are consumed with Advance.
        const quint8 ib = r.Peek();
        if (ib == CborCursor::Half || ib == CborCursor::Single || ib == CborCursor::Double)
            return r.ReadFloat();
        if (ib == CborCursor::True || ib == CborCursor::False) {
            r.Advance();
            return ib == CborCursor::True;
        }
        if (ib == CborCursor::Null) {
            r.Advance();
            return QVariant();
        }
        bad(QStringLiteral("%1 tem um valor simples não suportado.").arg(what()));
    }
    case CborCursor::Map:
        // A map in a value position can only be a packet; there is no general map value.
        return QVariant::fromValue(DataPacket::Read(r, PacketLimits(limits)));
    default:
        bad(QStringLiteral("%1 tem um tipo não suportado (use nulo, booleano, número, texto ou pacote).")
                .arg(what()));
    }
}

void writeValue(CborWriter& w, const Value& v) {
    // Tested before the switch, whose default would refuse a packet's type.
    if (IsPacket(v)) {
        PacketOf(v).Write(w);
        return;
    }
    if (!v.isValid() || v.isNull()) {
        // A null QString is still text: only a QVariant without a value travels as null.
        if (v.metaType().id() == QMetaType::QString) {
            w.Text(QStringView());
            return;
        }
        w.Null();
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        w.Bool(v.toBool());
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::UShort:
        w.Integer(qint64(v.toLongLong()));
        return;
    case QMetaType::ULongLong:
        // Kept apart from the signed types: a value above 9223372036854775807 would turn negative
        // if it went through qint64.
        w.Unsigned(quint64(v.toULongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        w.Double(v.toDouble());
        return;
    case QMetaType::QString:
        w.Text(*static_cast<const QString*>(v.constData()));
        return;
    case QMetaType::QByteArray:
    case QMetaType::QChar:
        w.Text(v.toString());
        return;
    // Types such as QDate end here instead of being turned into text silently; the caller has to
    // convert them first.
    default:
        throw EServerError(QStringLiteral("Tipo de argumento não suportado na chamada ao servidor: %1.")
                               .arg(QString::fromLatin1(v.metaType().name())));
    }
}

// Writes the three forms readId accepts: null, text or integer.
void writeId(CborWriter& w, const QVariant& id) {
    if (!id.isValid() || id.isNull())
        w.Null();
    else if (id.metaType().id() == QMetaType::QString)
        w.Text(id.toString());
    else
        w.Integer(qint64(id.toLongLong()));
}

// Returns an invalid QVariant for null, the same value an absent id leaves. A text id is held to
// the key limit of 64 characters.
QVariant readId(CborCursor& r) {
    if (r.IsInteger()) return r.ReadInteger();
    if (r.PeekMajor() == CborCursor::Text) return r.ReadText(kMaxKeyChars, QStringLiteral("O id"));
    if (r.Peek() == CborCursor::Null) {
        r.Advance();
        return QVariant();
    }
    bad(QStringLiteral("o id deve ser inteiro, texto ou nulo."));
}

// Checks the type before entering, so that the failure names the member. The returned container is
// the state r.Next() needs to find the map's end.
CborCursor::Container enterMap(CborCursor& r, const QString& what) {
    if (r.PeekMajor() != CborCursor::Map) bad(QStringLiteral("%1 deveria ser um mapa.").arg(what));
    return r.Enter();
}

QString readKey(CborCursor& r) {
    return r.ReadText(kMaxKeyChars, QStringLiteral("Uma chave"));
}

} // namespace

bool IsPacket(const Value& v) {
    return v.metaType() == QMetaType::fromType<DataPacket>();
}

DataPacket PacketOf(const Value& v) {
    return v.value<DataPacket>();
}

// The frame's byte limit serves as the ceiling for rows, 33554432 by default. Both values are
// capped at the largest int, so a bigger 64-bit limit cannot wrap to a negative one.
DataPacket::Limits PacketLimits(const FrameLimits& limits) {
    DataPacket::Limits p;
    p.maxStringLength = int(std::min<qint64>(limits.maxStringBytes, std::numeric_limits<int>::max()));
    p.maxRows = int(std::min<qint64>(limits.maxFrameBytes, std::numeric_limits<int>::max()));
    return p;
}

QByteArray EncodeRequest(const Request& request) {
    QByteArray out;
    out.reserve(128);
    CborWriter w(out);
    // The count goes out before the entries, so it must match the number of keys written below.
    w.StartMap(3);
    w.Text(QLatin1String("id"));
    writeId(w, request.id);
    w.Text(QLatin1String("method"));
    w.Text(request.method);
    w.Text(QLatin1String("params"));
    w.StartArray(request.params.size());
    for (const auto& p : request.params)
        writeValue(w, p);
    return out;
}

namespace {

// Shared by both EncodeReply overloads. A non-null encoded takes the place of reply.Packet, which
// is then not looked at; a failed reply writes neither.
QByteArray encodeReply(const Reply& reply, const PacketEncoder* encoded) {
    QByteArray out;
    out.reserve(256 + (encoded ? encoded->SizeHint() : 0));
    CborWriter w(out);
    w.StartMap(2);
    w.Text(QLatin1String("id"));
    writeId(w, reply.Id);
    if (reply.Ok) {
        const bool packet = encoded || reply.Packet;
        w.Text(QLatin1String("result"));
        // refs is written even when empty, so the result has one entry without a packet and two
        // with one.
        w.StartMap(packet ? 2 : 1);
        if (packet) {
            w.Text(QLatin1String("packet"));
            if (encoded)
                encoded->Write(w);
            else
                reply.Packet->Write(w);
        }
        w.Text(QLatin1String("refs"));
        w.StartMap(reply.Refs.size());
        for (const auto& [index, value] : reply.Refs) {
            w.Unsigned(quint64(index));
            writeValue(w, value);
        }
    } else {
        w.Text(QLatin1String("error"));
        w.StartMap(2);
        w.Text(QLatin1String("code"));
        w.Integer(qint64(reply.ErrorCode));
        w.Text(QLatin1String("message"));
        // Cut to the limit DecodeReply reads with, so that a long message arrives shortened
        // instead of making the reply unreadable.
        w.Text(reply.ErrorMessage.left(kMaxMessageChars));
    }
    return out;
}

} // namespace

QByteArray EncodeReply(const Reply& reply) {
    return encodeReply(reply, nullptr);
}

QByteArray EncodeReply(const Reply& reply, const PacketEncoder& packet) {
    return encodeReply(reply, &packet);
}

// Starts a success without packet or refs; the caller adds them.
Reply OkReply(const QVariant& id) {
    Reply r;
    r.Id = id;
    r.Ok = true;
    return r;
}

Reply ErrorReply(const QVariant& id, int code, const QString& message) {
    Reply r;
    r.Id = id;
    r.Ok = false;
    r.ErrorCode = code;
    r.ErrorMessage = message;
    return r;
}

Request DecodeRequest(const QByteArray& body, const FrameLimits& limits) {
    CborCursor r(body, QStringLiteral("Mensagem inválida"), QStringLiteral("."));
    Request req;
    // A request that is not the request object (not a map, a member of the wrong type or twice)
    // is -32600; a request whose arguments cannot be read is -32602. Both carry the id once read.
    auto invalid = [&](const QString& why) { return BadRequest(req.id, InvalidRequest, why); };
    // Flags record that a key was seen, whatever its value, so a null id still counts for the
    // duplicate check. haveId is not required at the end: a request without an id is accepted.
    bool haveId = false, haveMethod = false, haveParams = false;
    CborCursor::Container map;
    // Handled apart from the members because no id can have been read yet.
    try {
        map = enterMap(r, QStringLiteral("a requisição"));
    } catch (const EParseError& e) {
        throw BadRequest(QVariant(), InvalidRequest, e.Message());
    }
    auto once = [&](bool& seen, const QString& key) {
        if (seen)
            throw invalid(QStringLiteral("Mensagem inválida: a chave \"%1\" aparece duas vezes.").arg(key));
        seen = true;
    };
    try {
        while (r.Next(map)) {
            const QString key = readKey(r);
            if (key == QLatin1String("id")) {
                once(haveId, key);
                req.id = readId(r);
            } else if (key == QLatin1String("method")) {
                once(haveMethod, key);
                req.method = r.ReadText(kMaxMethodChars, QStringLiteral("O nome do método"));
            } else if (key == QLatin1String("params")) {
                once(haveParams, key);
                // Raised outside the inner try, so params of the wrong type is an InvalidRequest;
                // only an unreadable argument inside the list becomes InvalidParams.
                if (r.PeekMajor() != CborCursor::Array) bad(QStringLiteral("params deve ser uma lista."));
                CborCursor::Container params = r.Enter();
                while (r.Next(params)) {
                    try {
                        // Taken before the push, so the first argument is named 1.
                        const auto number = req.params.size() + 1;
                        req.params.push_back(readValue(
                            r, limits, [number] { return QStringLiteral("O argumento %1").arg(number); }));
                    } catch (const BadRequest&) {
                        throw;
                    } catch (const EParseError& e) {
                        throw BadRequest(req.id, InvalidParams, e.Message());
                    }
                }
            } else {
                r.Skip(); // unknown members (such as "jsonrpc") are ignored
            }
        }
    } catch (const BadRequest&) {
        throw;
    } catch (const EParseError& e) {
        // The id depends on key order: with id 7 ahead of a bad method the error carries 7, and
        // with the method first it carries none.
        throw invalid(e.Message());
    }
    // Checked after the loop because the keys come in any order. An empty params list is enough.
    if (!haveMethod) throw invalid(QStringLiteral("Requisição sem método."));
    if (!haveParams) throw invalid(QStringLiteral("Requisição sem params."));
    return req;
}

Reply DecodeReply(const QByteArray& body, const FrameLimits& limits) {
    CborCursor r(body, QStringLiteral("Mensagem inválida"), QStringLiteral("."));
    Reply reply;
    bool haveId = false, haveResult = false, haveError = false;
    auto once = [](bool& seen, const char* key) {
        if (seen) bad(QStringLiteral("a chave \"%1\" aparece duas vezes.").arg(QLatin1String(key)));
        seen = true;
    };
    CborCursor::Container map = enterMap(r, QStringLiteral("a resposta"));
    while (r.Next(map)) {
        const QString key = readKey(r);
        if (key == QLatin1String("id")) {
            once(haveId, "id");
            reply.Id = readId(r);
        } else if (key == QLatin1String("result")) {
            once(haveResult, "result");
            CborCursor::Container result = enterMap(r, QStringLiteral("result"));
            bool havePacket = false, haveRefs = false;
            while (r.Next(result)) {
                const QString k = readKey(r);
                if (k == QLatin1String("packet")) {
                    once(havePacket, "packet");
                    reply.Packet = DataPacket::Read(r, PacketLimits(limits));
                } else if (k == QLatin1String("refs")) {
                    once(haveRefs, "refs");
                    CborCursor::Container refs = enterMap(r, QStringLiteral("refs"));
                    while (r.Next(refs)) {
                        if (r.PeekMajor() != CborCursor::Unsigned)
                            bad(QStringLiteral("refs deve ter posições inteiras."));
                        const quint64 index = r.ReadHead().arg;
                        // Checked on the 64-bit value, before the casts to int below: 1024 passes
                        // and 1025 fails.
                        if (index > 1024) bad(QStringLiteral("posição de argumento fora dos limites."));
                        // Without this check the assignment below would silently replace the
                        // earlier value.
                        if (reply.Refs.count(int(index)))
                            bad(QStringLiteral("a posição %1 aparece duas vezes em refs.").arg(index));
                        reply.Refs[int(index)] = readValue(
                            r, limits, [] { return QStringLiteral("Um argumento por referência"); });
                    }
                } else {
                    r.Skip();
                }
            }
        } else if (key == QLatin1String("error")) {
            once(haveError, "error");
            CborCursor::Container error = enterMap(r, QStringLiteral("error"));
            bool haveCode = false, haveMessage = false;
            while (r.Next(error)) {
                const QString k = readKey(r);
                if (k == QLatin1String("code")) {
                    once(haveCode, "code");
                    if (!r.IsInteger()) bad(QStringLiteral("o código de erro deve ser inteiro."));
                    // A code outside int is pinned to the nearest bound: 3000000000 becomes
                    // 2147483647 instead of wrapping.
                    reply.ErrorCode = int(std::clamp<qint64>(r.ReadInteger(), std::numeric_limits<int>::min(),
                                                             std::numeric_limits<int>::max()));
                } else if (k == QLatin1String("message")) {
                    once(haveMessage, "message");
                    reply.ErrorMessage = r.ReadText(kMaxMessageChars, QStringLiteral("A mensagem de erro"));
                } else {
                    r.Skip();
                }
            }
        } else {
            r.Skip();
        }
    }
    // Equal flags mean both members or neither, and each is refused. From here haveResult alone
    // decides Ok.
    if (haveResult == haveError) bad(QStringLiteral("a resposta deve ter result ou error."));
    reply.Ok = haveResult;
    return reply;
}

} // namespace zul::net
