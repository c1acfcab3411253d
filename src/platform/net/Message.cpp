#include "platform/net/Message.h"

#include "platform/core/Errors.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <limits>

namespace zul::net {
namespace {

constexpr qsizetype kMaxMethodChars = 256;
constexpr qsizetype kMaxKeyChars = 64;
constexpr qsizetype kMaxMessageChars = 8192;

[[noreturn]] void bad(const QString& why) {
    throw EParseError(QStringLiteral("Mensagem inválida: %1").arg(why));
}

void check(QCborStreamReader& r) {
    if (r.lastError() != QCborError::NoError) bad(r.lastError().toString());
}

QString readText(QCborStreamReader& r, qsizetype maxChars, const QString& what) {
    if (!r.isString()) bad(QStringLiteral("%1 deveria ser texto.").arg(what));
    if (r.isLengthKnown() && r.length() > quint64(maxChars) * 3)
        bad(QStringLiteral("%1 longo demais.").arg(what));
    QString s;
    auto chunk = r.readString();
    while (chunk.status == QCborStreamReader::Ok) {
        s += chunk.data;
        if (s.size() > maxChars) bad(QStringLiteral("%1 longo demais.").arg(what));
        chunk = r.readString();
    }
    check(r);
    return s;
}

qint64 readInteger(QCborStreamReader& r) {
    if (r.isUnsignedInteger()) {
        const quint64 v = r.toUnsignedInteger();
        if (v > quint64(std::numeric_limits<qint64>::max())) bad(QStringLiteral("inteiro fora dos limites."));
        r.next();
        return qint64(v);
    }
    const quint64 v = quint64(r.toNegativeInteger());
    if (v == 0 || v - 1 > quint64(std::numeric_limits<qint64>::max()))
        bad(QStringLiteral("inteiro fora dos limites."));
    r.next();
    return -qint64(v - 1) - 1;
}

Value readValue(QCborStreamReader& r, const FrameLimits& limits, const QString& what) {
    check(r);
    switch (r.type()) {
    case QCborStreamReader::UnsignedInteger:
    case QCborStreamReader::NegativeInteger:
        return readInteger(r);
    case QCborStreamReader::String:
        return readText(r, qsizetype(limits.maxStringBytes), what);
    case QCborStreamReader::Float16:
    case QCborStreamReader::Float:
    case QCborStreamReader::Double: {
        const double d = r.isDouble()  ? r.toDouble()
                         : r.isFloat() ? double(r.toFloat())
                                       : double(float(r.toFloat16()));
        r.next();
        return d;
    }
    case QCborStreamReader::SimpleType:
        if (r.isBool()) {
            const bool b = r.toBool();
            r.next();
            return b;
        }
        if (r.isNull()) {
            r.next();
            return QVariant();
        }
        bad(QStringLiteral("%1 tem um valor simples não suportado.").arg(what));
    case QCborStreamReader::Map:
        return QVariant::fromValue(DataPacket::Read(r, PacketLimits(limits)));
    default:
        bad(QStringLiteral("%1 tem um tipo não suportado (use nulo, booleano, número, texto ou pacote).")
                .arg(what));
    }
}

void writeValue(QCborStreamWriter& w, const Value& v) {
    if (IsPacket(v)) {
        PacketOf(v).Write(w);
        return;
    }
    if (!v.isValid() || v.isNull()) {
        // A null QString is still text: only a QVariant without a value travels as null.
        if (v.metaType().id() == QMetaType::QString) {
            w.append(QString());
            return;
        }
        w.append(nullptr);
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        w.append(v.toBool());
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::UShort:
        w.append(qint64(v.toLongLong()));
        return;
    case QMetaType::ULongLong:
        w.append(quint64(v.toULongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        w.append(v.toDouble());
        return;
    case QMetaType::QString:
        w.append(v.toString());
        return;
    case QMetaType::QByteArray:
    case QMetaType::QChar:
        w.append(v.toString());
        return;
    default:
        throw EServerError(QStringLiteral("Tipo de argumento não suportado na chamada ao servidor: %1.")
                               .arg(QString::fromLatin1(v.metaType().name())));
    }
}

void writeId(QCborStreamWriter& w, const QVariant& id) {
    if (!id.isValid() || id.isNull())
        w.append(nullptr);
    else if (id.metaType().id() == QMetaType::QString)
        w.append(id.toString());
    else
        w.append(qint64(id.toLongLong()));
}

QVariant readId(QCborStreamReader& r) {
    if (r.isUnsignedInteger() || r.isNegativeInteger()) return readInteger(r);
    if (r.isString()) return readText(r, kMaxKeyChars, QStringLiteral("O id"));
    if (r.isNull()) {
        r.next();
        return QVariant();
    }
    bad(QStringLiteral("o id deve ser inteiro, texto ou nulo."));
}

void enterMap(QCborStreamReader& r, const QString& what) {
    check(r);
    if (!r.isMap()) bad(QStringLiteral("%1 deveria ser um mapa.").arg(what));
    r.enterContainer();
    check(r);
}

void leaveContainer(QCborStreamReader& r) {
    while (r.hasNext()) // nothing left to read here: skip
        r.next();
    r.leaveContainer();
    check(r);
}

} // namespace

bool IsPacket(const Value& v) {
    return v.metaType() == QMetaType::fromType<DataPacket>();
}

DataPacket PacketOf(const Value& v) {
    return v.value<DataPacket>();
}

DataPacket::Limits PacketLimits(const FrameLimits& limits) {
    DataPacket::Limits p;
    p.maxStringLength = int(std::min<qint64>(limits.maxStringBytes, std::numeric_limits<int>::max()));
    p.maxRows = int(std::min<qint64>(limits.maxFrameBytes, std::numeric_limits<int>::max()));
    return p;
}

QByteArray EncodeRequest(const Request& request) {
    QByteArray out;
    QCborStreamWriter w(&out);
    w.startMap(3);
    w.append(QLatin1String("id"));
    writeId(w, request.id);
    w.append(QLatin1String("method"));
    w.append(request.method);
    w.append(QLatin1String("params"));
    w.startArray(request.params.size());
    for (const auto& p : request.params)
        writeValue(w, p);
    w.endArray();
    w.endMap();
    return out;
}

QByteArray EncodeReply(const ReplyMessage& reply) {
    QByteArray out;
    QCborStreamWriter w(&out);
    w.startMap(2);
    w.append(QLatin1String("id"));
    writeId(w, reply.id);
    if (reply.ok) {
        w.append(QLatin1String("result"));
        w.startMap(reply.packet ? 2 : 1);
        if (reply.packet) {
            w.append(QLatin1String("packet"));
            reply.packet->Write(w);
        }
        w.append(QLatin1String("refs"));
        w.startMap(reply.refs.size());
        for (const auto& [index, value] : reply.refs) {
            w.append(quint64(index));
            writeValue(w, value);
        }
        w.endMap();
        w.endMap();
    } else {
        w.append(QLatin1String("error"));
        w.startMap(2);
        w.append(QLatin1String("code"));
        w.append(qint64(reply.code));
        w.append(QLatin1String("message"));
        w.append(reply.message.left(kMaxMessageChars));
        w.endMap();
    }
    w.endMap();
    return out;
}

ReplyMessage ErrorReply(const QVariant& id, int code, const QString& message) {
    ReplyMessage r;
    r.id = id;
    r.ok = false;
    r.code = code;
    r.message = message;
    return r;
}

Request DecodeRequest(const QByteArray& body, const FrameLimits& limits) {
    QCborStreamReader r(body);
    Request req;
    // A request that is not the request object (not a map, a member of the wrong type or twice)
    // is -32600; a request whose arguments cannot be read is -32602. Both carry the id once read.
    auto invalid = [&](const QString& why) { return BadRequest(req.id, InvalidRequest, why); };
    bool haveId = false, haveMethod = false, haveParams = false;
    try {
        enterMap(r, QStringLiteral("a requisição"));
    } catch (const EParseError& e) {
        throw BadRequest(QVariant(), InvalidRequest, e.Message());
    }
    auto once = [&](bool& seen, const QString& key) {
        if (seen)
            throw invalid(QStringLiteral("Mensagem inválida: a chave \"%1\" aparece duas vezes.").arg(key));
        seen = true;
    };
    try {
        while (r.hasNext()) {
            const QString key = readText(r, kMaxKeyChars, QStringLiteral("Uma chave"));
            if (key == QLatin1String("id")) {
                once(haveId, key);
                req.id = readId(r);
            } else if (key == QLatin1String("method")) {
                once(haveMethod, key);
                req.method = readText(r, kMaxMethodChars, QStringLiteral("O nome do método"));
            } else if (key == QLatin1String("params")) {
                once(haveParams, key);
                check(r);
                if (!r.isArray()) bad(QStringLiteral("params deve ser uma lista."));
                r.enterContainer();
                check(r);
                while (r.hasNext()) {
                    try {
                        req.params.push_back(readValue(
                            r, limits, QStringLiteral("O argumento %1").arg(req.params.size() + 1)));
                        check(r);
                    } catch (const BadRequest&) {
                        throw;
                    } catch (const EParseError& e) {
                        throw BadRequest(req.id, InvalidParams, e.Message());
                    }
                }
                r.leaveContainer();
                check(r);
            } else {
                r.next(); // unknown members (such as "jsonrpc") are ignored
                check(r);
            }
        }
        r.leaveContainer();
        check(r);
    } catch (const BadRequest&) {
        throw;
    } catch (const EParseError& e) {
        throw invalid(e.Message());
    }
    if (!haveMethod) throw invalid(QStringLiteral("Requisição sem método."));
    if (!haveParams) throw invalid(QStringLiteral("Requisição sem params."));
    return req;
}

ReplyMessage DecodeReply(const QByteArray& body, const FrameLimits& limits) {
    QCborStreamReader r(body);
    ReplyMessage reply;
    bool haveId = false, haveResult = false, haveError = false;
    auto once = [](bool& seen, const char* key) {
        if (seen) bad(QStringLiteral("a chave \"%1\" aparece duas vezes.").arg(QLatin1String(key)));
        seen = true;
    };
    enterMap(r, QStringLiteral("a resposta"));
    while (r.hasNext()) {
        const QString key = readText(r, kMaxKeyChars, QStringLiteral("Uma chave"));
        if (key == QLatin1String("id")) {
            once(haveId, "id");
            reply.id = readId(r);
        } else if (key == QLatin1String("result")) {
            once(haveResult, "result");
            enterMap(r, QStringLiteral("result"));
            bool havePacket = false, haveRefs = false;
            while (r.hasNext()) {
                const QString k = readText(r, kMaxKeyChars, QStringLiteral("Uma chave"));
                if (k == QLatin1String("packet")) {
                    once(havePacket, "packet");
                    reply.packet = DataPacket::Read(r, PacketLimits(limits));
                } else if (k == QLatin1String("refs")) {
                    once(haveRefs, "refs");
                    enterMap(r, QStringLiteral("refs"));
                    while (r.hasNext()) {
                        if (!r.isUnsignedInteger()) bad(QStringLiteral("refs deve ter posições inteiras."));
                        const quint64 index = r.toUnsignedInteger();
                        r.next();
                        if (index > 1024) bad(QStringLiteral("posição de argumento fora dos limites."));
                        if (reply.refs.count(int(index)))
                            bad(QStringLiteral("a posição %1 aparece duas vezes em refs.").arg(index));
                        reply.refs[int(index)] =
                            readValue(r, limits, QStringLiteral("Um argumento por referência"));
                    }
                    leaveContainer(r);
                } else {
                    r.next();
                }
                check(r);
            }
            leaveContainer(r);
        } else if (key == QLatin1String("error")) {
            once(haveError, "error");
            enterMap(r, QStringLiteral("error"));
            reply.ok = false;
            bool haveCode = false, haveMessage = false;
            while (r.hasNext()) {
                const QString k = readText(r, kMaxKeyChars, QStringLiteral("Uma chave"));
                if (k == QLatin1String("code")) {
                    once(haveCode, "code");
                    if (!r.isInteger()) bad(QStringLiteral("o código de erro deve ser inteiro."));
                    reply.code = int(std::clamp<qint64>(readInteger(r), std::numeric_limits<int>::min(),
                                                        std::numeric_limits<int>::max()));
                } else if (k == QLatin1String("message")) {
                    once(haveMessage, "message");
                    reply.message = readText(r, kMaxMessageChars, QStringLiteral("A mensagem de erro"));
                } else {
                    r.next();
                }
                check(r);
            }
            leaveContainer(r);
        } else {
            r.next();
        }
        check(r);
    }
    r.leaveContainer();
    check(r);
    if (haveResult == haveError) bad(QStringLiteral("a resposta deve ter result ou error."));
    return reply;
}

} // namespace zul::net
