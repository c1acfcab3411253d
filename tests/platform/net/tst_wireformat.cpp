// The frame codec, the message codec and the client's behaviour when no server answers.
#include "platform/core/Errors.h"
#include "platform/net/CheckResultServ.h"
#include "platform/net/Frame.h"
#include "platform/net/Message.h"
#include "platform/net/TNetConnection.h"

#include <QBuffer>
#include <QCborStreamWriter>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QtTest>
#include <functional>
#include <limits>

using namespace zul;
using namespace zul::net;

namespace {

// Runs write against a writer that appends directly to out, so the bytes are there once write
// returns. Nothing checks them, which lets a callback build a message that the decoders must
// refuse.
QByteArray cbor(const std::function<void(QCborStreamWriter&)>& write) {
    QByteArray out;
    QCborStreamWriter w(&out);
    write(w);
    return out;
}

// Wraps the integer 0 in depth one-item arrays: nested(2) gives the bytes 81 81 00. Each
// startArray needs its own endArray, hence the second loop of the same length.
QByteArray nested(int depth) {
    return cbor([depth](QCborStreamWriter& w) {
        for (int i = 0; i < depth; ++i)
            w.startArray(1);
        w.append(0);
        for (int i = 0; i < depth; ++i)
            w.endArray();
    });
}

// The rows cover a null in a text column and a negative integer, the values a codec is most likely
// to lose. Several tests compare a decoded packet with a fresh call of this function, so it must
// give an equal packet each time.
DataPacket samplePacket() {
    DataPacket p(
        {{QStringLiteral("CDFILIAL"), FieldType::String, 4}, {QStringLiteral("N"), FieldType::Integer, 0}});
    p.AppendRow({QStringLiteral("0002"), 7});
    p.AppendRow({QVariant(), -3});
    return p;
}

// Listening on port 0 makes the system pick a free port. The number has to be read before close(),
// because a server that is not listening reports port 0. Once closed, nothing from this test
// answers there and a connect fails.
quint16 closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table first, and the
// slot of the same name then runs once for each row, reading its columns with QFETCH. Column names
// and types must therefore match between the two, and a renamed test must take its _data slot with
// it.
class tst_WireFormat : public QObject {
    Q_OBJECT
private slots:
    void frameWaitsForWholeBodyThenYieldsIt() {
        // The body is the single byte A0, an empty CBOR map. The frame puts a four-byte length
        // before it, most significant byte first, so a body of 1 byte gives a frame of 5.
        const QByteArray frame = EncodeFrame(QByteArray("\xA0", 1));
        QCOMPARE(frame.toHex(), QByteArray("00000001a0"));
        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        // Three bytes are less than the length prefix itself. The reader must answer with no
        // value, meaning that more is to come, and must not raise.
        buf.write(frame.left(3));
        buf.seek(0);
        QVERIFY(!TryReadFrame(buf, FrameLimits{}).has_value());
        buf.seek(3);
        // Completes the first frame from offset 3 and appends a second one, so the buffer holds
        // two frames of 5 bytes, 10 in all.
        buf.write(frame.mid(3) + frame);
        buf.seek(0);
        QCOMPARE(TryReadFrame(buf, FrameLimits{}).value(), QByteArray("\xA0", 1));
        // There is no seek between the two reads: the first must stop exactly at byte 5 for the
        // second frame to be found. With both consumed, the next read is back to no value.
        QCOMPARE(TryReadFrame(buf, FrameLimits{}).value(), QByteArray("\xA0", 1));
        QVERIFY(!TryReadFrame(buf, FrameLimits{}).has_value());
    }

    // A length beyond the limit must raise at once. Answering "not yet", as for a short frame,
    // would leave the caller waiting for a body of up to 2 GiB.
    void oversizedLengthPrefixIsRefusedBeforeReading() {
        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        // The prefix announces 2147483647 bytes and just three follow, so a reader that looked at
        // the missing body first would return no value and fail the test.
        buf.write(QByteArray::fromHex("7fffffff") + "abc");
        buf.seek(0);
        QVERIFY_THROWS_EXCEPTION(EParseError, TryReadFrame(buf, FrameLimits{}));
    }

    // Each row is a body and whether CheckCborItem accepts it. Limits are taken from a default
    // FrameLimits, the same as the test passes, so the boundary rows move with maxDepth and
    // maxStringBytes; the 16 and 17 in the row names do not.
    void itemLimits_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        FrameLimits l;
        QTest::newRow("map") << cbor([](QCborStreamWriter& w) {
            w.startMap(1);
            w.append("a");
            w.append(1);
            w.endMap();
        }) << true;
        // Containers count, the outermost included; the scalar inside the deepest does not.
        QTest::newRow("16 nested containers") << nested(l.maxDepth) << true;
        // One level more than the row before, which pins the limit from both sides: maxDepth
        // itself passes and maxDepth + 1 does not.
        QTest::newRow("17 nested containers") << nested(l.maxDepth + 1) << false;
        // Each turn adds a tag and an array, two levels if tags count as well. With a limit of 16
        // that is 8 turns and 16 levels, just within it. A tag applies to the item after it and
        // has no end call, so the closing loop ends the arrays alone.
        QTest::newRow("16 nested tags and arrays") << cbor([&](QCborStreamWriter& w) {
            for (int i = 0; i < l.maxDepth / 2; ++i) {
                w.append(QCborTag(0x1234));
                w.startArray(1);
            }
            w.append(0);
            for (int i = 0; i < l.maxDepth / 2; ++i)
                w.endArray();
        }) << true;
        QTest::newRow("empty body") << QByteArray() << false;
        // A complete empty map followed by one more byte. The body must be exactly one item, so a
        // valid start is not enough.
        QTest::newRow("trailing bytes") << QByteArray::fromHex("a000") << false;
        QTest::newRow("truncated text") << QByteArray::fromHex("6568") << false;
        // The head claims billions of items while one byte follows. The count must not be
        // believed, for instance to reserve memory, before the data bears it out.
        QTest::newRow("array claims 2^32 items") << QByteArray::fromHex("9affffffff00") << false;
        // A map holds two items for each pair, so doubling a count this large overflows a signed
        // 64-bit integer. The check has to refuse it without relying on that product.
        QTest::newRow("map claims 2^63 pairs") << QByteArray::fromHex("bb7fffffffffffffff") << false;
        QTest::newRow("text claims 4 GiB") << QByteArray::fromHex("7affffffff41") << false;
        // Each x takes one byte in UTF-8, so the text is exactly one byte over maxStringBytes.
        QTest::newRow("text over string limit")
            << cbor([&](QCborStreamWriter& w) { w.append(QString(int(l.maxStringBytes) + 1, u'x')); })
            << false;
        QTest::newRow("break outside container") << QByteArray::fromHex("ff") << false;
        // Read as CBOR, the letter G (0x47) opens a byte string of 7 bytes, "ET / HT", so this
        // starts as a well-formed item and leaves "TP/1.1" and the line end behind it.
        QTest::newRow("garbage") << QByteArray("GET / HTTP/1.1\r\n") << false;
    }
    void itemLimits() {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        bool ok = true;
        try {
            // EParseError is the one exception that counts as a refusal. Another type would leave
            // the slot uncaught and fail the run instead of passing as "not accepted".
            CheckCborItem(body, FrameLimits{});
        } catch (const EParseError&) {
            ok = false;
        }
        QCOMPARE(ok, accepted);
    }

    // The arguments take in text, a boolean, a null, a negative integer, a fraction and a packet,
    // so each kind goes through both encoder and decoder.
    void requestRoundTripKeepsValuesAndPacket() {
        Request r;
        r.id = qint64(42);
        r.method = QStringLiteral("ZUL02400.rdmClienteServ.CadastroAuto");
        r.params = {
            QStringLiteral("0001"), true, QVariant(), qint64(-5), 2.5, QVariant::fromValue(samplePacket())};
        const QByteArray body = EncodeRequest(r);
        // What the encoder writes must also pass the check applied to incoming bodies; otherwise
        // one side could send requests that the other refuses.
        CheckCborItem(body, FrameLimits{});
        const Request back = DecodeRequest(body, FrameLimits{});
        QCOMPARE(back.id, r.id);
        QCOMPARE(back.method, r.method);
        QCOMPARE(back.params.size(), r.params.size());
        // The first five arguments are plain values and compare as variants. The sixth, at index
        // 5, is a packet and is unwrapped with PacketOf below.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(back.params[std::size_t(i)], r.params[std::size_t(i)]);
        QVERIFY(IsPacket(back.params[5]));
        QVERIFY(PacketOf(back.params[5]) == samplePacket());
    }

    void replyRoundTrip_data() {
        QTest::addColumn<bool>("ok");
        QTest::newRow("result with packet and refs") << true;
        QTest::newRow("error") << false;
    }
    void replyRoundTrip() {
        QFETCH(bool, ok);
        Reply m =
            ok ? OkReply(qint64(7)) : ErrorReply(qint64(7), Refused, QStringLiteral("Linha 1: recusada."));
        if (ok) {
            m.Packet = samplePacket();
            // Refs is keyed by a number, and using 3 alone shows that the key itself travels: a
            // decoder that renumbered the entries from 0 would make at(3) fail below.
            m.Refs[3] = QStringLiteral("_A_B_");
        }
        const Reply back = DecodeReply(EncodeReply(m), FrameLimits{});
        QCOMPARE(back.Ok, ok);
        QCOMPARE(back.Id, m.Id);
        QCOMPARE(back.ErrorCode, m.ErrorCode);
        QCOMPARE(back.ErrorMessage, m.ErrorMessage);
        // A reply that is an error must come back with no packet at all, not with an empty one.
        QCOMPARE(back.Packet.has_value(), ok);
        if (ok) {
            QVERIFY(*back.Packet == samplePacket());
            QCOMPARE(back.Refs.at(3), QVariant(QStringLiteral("_A_B_")));
        }
    }

    // The reply frames the protocol document shows, byte for byte, both ways.
    void documentedReplyFramesAreThoseEncoded_data() {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("one-column, one-row packet")
            << true
            << QByteArray::fromHex(
                   "00000044a26269640166726573756c74a2667061636b6574a3666669656c6473818368434446494c"
                   "49414c010464726f77730167636f6c756d6e73818164303030326472656673a0");
        // The first four bytes are the length prefix: 0x1e is 30, the number of bytes after it. A
        // change to the message must change the prefix too.
        QTest::newRow("refusal")
            << false
            << QByteArray::fromHex("0000001ea262696402656572726f72a264636f6465397cff676d6573736167656178");
    }
    void documentedReplyFramesAreThoseEncoded() {
        QFETCH(bool, ok);
        QFETCH(QByteArray, frame);
        Reply m;
        if (ok) {
            m = OkReply(qint64(1));
            DataPacket p({{QStringLiteral("CDFILIAL"), FieldType::String, 4}});
            p.AppendRow({QStringLiteral("0002")});
            m.Packet = p;
        } else {
            m = ErrorReply(qint64(2), Refused, QStringLiteral("x"));
        }
        // Comparing hex text with a space between bytes makes a failure show where the two frames
        // part.
        QCOMPARE(EncodeFrame(EncodeReply(m)).toHex(' '), frame.toHex(' '));
        // DecodeReply takes the body alone, so the length prefix is cut off first.
        const Reply back = DecodeReply(frame.mid(FrameHeaderBytes), FrameLimits{});
        QCOMPARE(back.Ok, ok);
        QCOMPARE(back.Id, m.Id);
        QCOMPARE(back.ErrorCode, m.ErrorCode);
        QCOMPARE(back.ErrorMessage, m.ErrorMessage);
        QCOMPARE(back.Packet.has_value(), ok);
        if (ok) QVERIFY(*back.Packet == *m.Packet);
    }

    // The id column is what the refusal must carry, so that an answer can still be matched to its
    // request: the id if it could be read, otherwise a null variant. InvalidRequest stands for a
    // broken envelope, InvalidParams for a sound envelope with an argument that cannot be taken.
    void malformedRequests_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<QVariant>("id");
        QTest::newRow("not a map") << cbor([](QCborStreamWriter& w) { w.append(1); }) << int(InvalidRequest)
                                   << QVariant();
        // The id is well formed although the message is not, so it must survive into the refusal.
        QTest::newRow("no method") << cbor([](QCborStreamWriter& w) {
            w.startMap(2);
            w.append("id");
            w.append(3);
            w.append("params");
            w.startArray(0);
            w.endArray();
            w.endMap();
        }) << int(InvalidRequest) << QVariant(qint64(3));
        QTest::newRow("params not a list") << cbor([](QCborStreamWriter& w) {
            w.startMap(3);
            w.append("id");
            w.append(4);
            w.append("method");
            w.append("M.x");
            w.append("params");
            w.append("a");
            w.endMap();
        }) << int(InvalidRequest) << QVariant(qint64(4));
        // Builds a request in which one part can be varied. The id callback writes key and value
        // itself, so it can write the key twice, and params says how many times the "params" entry
        // is repeated.
        auto request = [](const std::function<void(QCborStreamWriter&)>& id, const char* method = "M.x",
                          int params = 1) {
            return cbor([=](QCborStreamWriter& w) {
                // Converted to quint64, -1 is the largest value, which Qt's writer takes as an
                // indefinite length. A fixed count would not do, since the entries vary: three
                // with one id and one params, four when either is doubled.
                w.startMap(-1);
                id(w);
                w.append("method");
                w.append(method);
                for (int i = 0; i < params; ++i) {
                    w.append("params");
                    w.startArray(0);
                    w.endArray();
                }
                w.endMap();
            });
        };
        // Turns a writer of a value into a writer of a whole id entry, the form request() expects.
        // The value is captured by copy so that the returned callback does not depend on the
        // argument's lifetime.
        auto idOf = [](const std::function<void(QCborStreamWriter&)>& value) {
            return [value](QCborStreamWriter& w) {
                w.append("id");
                value(w);
            };
        };
        // Expects the first id, 1: the repeated key is refused without the second value replacing
        // the first.
        QTest::newRow("id twice") << request([](QCborStreamWriter& w) {
            w.append("id");
            w.append(1);
            w.append("id");
            w.append(2);
        }) << int(InvalidRequest) << QVariant(qint64(1));
        QTest::newRow("params twice") << request(idOf([](QCborStreamWriter& w) { w.append(8); }), "M.x", 2)
                                      << int(InvalidRequest) << QVariant(qint64(8));
        QTest::newRow("id a float") << request(idOf([](QCborStreamWriter& w) { w.append(1.5); }))
                                    << int(InvalidRequest) << QVariant();
        // 2^63 is one more than a qint64 can hold. The id must be refused and reported as null,
        // not wrapped round to a negative number.
        QTest::newRow("id over 2^63-1")
            << request(idOf([](QCborStreamWriter& w) { w.append(quint64(1) << 63); })) << int(InvalidRequest)
            << QVariant();
        // QCborNegativeInteger holds the absolute value, and the shift binds before the |, giving
        // 2^63 + 1. The id is thus -(2^63 + 1), one below the smallest qint64.
        QTest::newRow("id under -2^63") << request(idOf([](QCborStreamWriter& w) {
            w.append(QCborNegativeInteger(quint64(1) << 63 | 1));
        })) << int(InvalidRequest) << QVariant();
        // One character over the longest text id, which requestIds_data shows being accepted at
        // 64.
        QTest::newRow("id text of 65 characters")
            << request(idOf([](QCborStreamWriter& w) { w.append(QString(65, u'i')); })) << int(InvalidRequest)
            << QVariant();
        QTest::newRow("method not text") << cbor([](QCborStreamWriter& w) {
            w.startMap(3);
            w.append("id");
            w.append(9);
            w.append("method");
            w.append(1);
            w.append("params");
            w.startArray(0);
            w.endArray();
            w.endMap();
        }) << int(InvalidRequest) << QVariant(qint64(9));
        QTest::newRow("key not text") << cbor([](QCborStreamWriter& w) {
            w.startMap(1);
            w.append(1);
            w.append(1);
            w.endMap();
        }) << int(InvalidRequest) << QVariant();
        // CBOR allows a byte string here, but it is not an argument type the decoder takes. The
        // envelope is in order, so the code changes to InvalidParams and the id is kept.
        QTest::newRow("byte string argument") << cbor([](QCborStreamWriter& w) {
            w.startMap(3);
            w.append("id");
            w.append(5);
            w.append("method");
            w.append("M.x");
            w.append("params");
            w.startArray(1);
            w.append(QByteArray("x"));
            w.endArray();
            w.endMap();
        }) << int(InvalidParams) << QVariant(qint64(5));
        QTest::newRow("map that is no packet") << cbor([](QCborStreamWriter& w) {
            w.startMap(3);
            w.append("id");
            w.append(6);
            w.append("method");
            w.append("M.x");
            w.append("params");
            w.startArray(1);
            w.startMap(0);
            w.endMap();
            w.endArray();
            w.endMap();
        }) << int(InvalidParams) << QVariant(qint64(6));
    }
    // The accepted side of the limits in malformedRequests_data: both ends of the qint64 range and
    // a text of exactly 64 characters. A missing id and an explicit null both decode to a null
    // variant.
    void requestIds_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QVariant>("id");
        auto withId = [](const std::function<void(QCborStreamWriter&)>& id) {
            return cbor([=](QCborStreamWriter& w) {
                w.startMap(-1);
                // An empty std::function, passed as {}, leaves the entry out. Calling it unchecked
                // would throw std::bad_function_call.
                if (id) {
                    w.append("id");
                    id(w);
                }
                w.append("method");
                w.append("M.x");
                w.append("params");
                w.startArray(0);
                w.endArray();
                w.endMap();
            });
        };
        QTest::newRow("no id: null") << withId({}) << QVariant();
        QTest::newRow("null") << withId([](QCborStreamWriter& w) { w.append(nullptr); }) << QVariant();
        QTest::newRow("2^63-1") << withId([](QCborStreamWriter& w) {
            w.append(std::numeric_limits<qint64>::max());
        }) << QVariant(std::numeric_limits<qint64>::max());
        QTest::newRow("-2^63") << withId([](QCborStreamWriter& w) {
            w.append(std::numeric_limits<qint64>::min());
        }) << QVariant(std::numeric_limits<qint64>::min());
        QTest::newRow("text of 64 characters")
            << withId([](QCborStreamWriter& w) { w.append(QString(64, u'i')); })
            << QVariant(QString(64, u'i'));
    }
    // The id goes through the request decoder and then through an error reply and its decoder, so
    // both decoders must accept the same range of ids.
    void requestIds() {
        QFETCH(QByteArray, body);
        QFETCH(QVariant, id);
        const Request r = DecodeRequest(body, FrameLimits{});
        QCOMPARE(r.id, id);
        // The reply carries it back as it came.
        QCOMPARE(DecodeReply(EncodeReply(ErrorReply(r.id, Refused, QStringLiteral("x"))), FrameLimits{}).Id,
                 id);
    }

    void repliesWithARepeatedKeyAreRefused_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("result twice") << QByteArray::fromHex("a36269640166726573756c74a06672657375"
                                                             "6c74a0");
        QTest::newRow("refs index twice")
            << QByteArray::fromHex("a26269640166726573756c74a16472656673a2036178036179");
    }
    void repliesWithARepeatedKeyAreRefused() {
        QFETCH(QByteArray, body);
        // Repeated keys are still well-formed CBOR, so this must pass. Standing outside the
        // assertion below, it proves that DecodeReply does the refusing.
        CheckCborItem(body, FrameLimits{});
        QVERIFY_THROWS_EXCEPTION(EParseError, DecodeReply(body, FrameLimits{}));
    }

    // QFAIL in the try block catches a body that was accepted by mistake. The message is checked
    // just for being there; its text may change freely.
    void malformedRequests() {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(QVariant, id);
        try {
            DecodeRequest(body, FrameLimits{});
            QFAIL("accepted");
        } catch (const BadRequest& e) {
            QCOMPARE(e.Code(), code);
            QCOMPARE(e.Id(), id);
            QVERIFY(!e.Message().isEmpty());
        }
    }

    // The refusal names the argument that failed, counted from 1, also when it is text.
    void argumentFailuresNameTheArgument_data() {
        QTest::addColumn<int>("bad");
        QTest::addColumn<QString>("message");
        QTest::newRow("a byte string second") << 2 << "O argumento 2 tem um tipo não suportado";
        QTest::newRow("text over the limit third") << 3 << "O argumento 3 longo demais";
        QTest::newRow("text that is no UTF-8 first") << 1 << "UTF-8";
    }
    // Builds three arguments with a single bad one at position bad, so a decoder that always named
    // the first or last argument would fail.
    void argumentFailuresNameTheArgument() {
        QFETCH(int, bad);
        QFETCH(QString, message);
        FrameLimits limits;
        // Eight bytes leave room for the keys and the method name, the longest being "method" and
        // "params" with 6. The long argument has 22 characters, so it alone breaks the limit.
        limits.maxStringBytes = 8;
        const QByteArray body = cbor([&](QCborStreamWriter& w) {
            w.startMap(3);
            w.append("id");
            w.append(7);
            w.append("method");
            w.append("M.x");
            w.append("params");
            w.startArray(3);
            // Counts from 1 to match the numbering in the message. The bytes ff fe never occur in
            // UTF-8, and appendTextString writes them as given, whereas a QString would be encoded
            // as valid text.
            for (int n = 1; n <= 3; ++n) {
                if (n != bad)
                    w.append(QLatin1String("ok"));
                else if (bad == 2)
                    w.append(QByteArray("x"));
                else if (bad == 3)
                    w.append(QLatin1String("far too long for eight"));
                else
                    w.appendTextString("\xff\xfe", 2);
            }
            w.endArray();
            w.endMap();
        });
        try {
            DecodeRequest(body, limits);
            QFAIL("accepted");
        } catch (const BadRequest& e) {
            QCOMPARE(e.Code(), int(InvalidParams));
            QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
        }
    }

    // Mutated and cut requests and replies only ever decode or raise EParseError; the seed keeps it
    // repeatable.
    void mutatedMessagesNeverCrashTheDecoders() {
        Request r;
        r.id = qint64(3);
        r.method = QStringLiteral("ZUL02400.rdmClienteServ.setClieServ");
        r.params = {QVariant::fromValue(samplePacket()), QStringLiteral("_A_B_"), true};
        Reply m = OkReply(qint64(3));
        m.Packet = samplePacket();
        m.Refs[3] = QStringLiteral("_A_");
        const QByteArray validRequest = EncodeRequest(r), validReply = EncodeReply(m);
        QRandomGenerator rng(20261218);
        FrameLimits limits;
        int decoded = 0, refused = 0;
        for (int i = 0; i < 20000; ++i) {
            const bool request = i % 2 == 0;
            QByteArray body = request ? validRequest : validReply;
            // bounded(4) gives 0 to 3, so a message gets 1 to 4 random bytes. An edit may hit the
            // same place twice or write the byte already there, so a body can come out unchanged.
            const int edits = 1 + int(rng.bounded(4));
            for (int e = 0; e < edits; ++e)
                body[int(rng.bounded(quint32(body.size())))] = char(rng.bounded(256));
            // About one body in four is also cut, to between 0 and size - 1 bytes. The cut has to
            // come after the edits: it can leave the body empty, and then there would be no byte
            // to edit.
            if (rng.bounded(4) == 0) body.truncate(int(rng.bounded(quint32(body.size()))));
            try {
                CheckCborItem(body, limits);
                // What decodes is a message in its own right: encoded again, it decodes to itself.
                if (request) {
                    const Request once = DecodeRequest(body, limits);
                    const Request twice = DecodeRequest(EncodeRequest(once), limits);
                    QCOMPARE(twice.id, once.id);
                    QCOMPARE(twice.method, once.method);
                    QCOMPARE(twice.params.size(), once.params.size());
                    // Comparing the encoded bytes covers all the arguments at once, packets
                    // included, without unwrapping each one.
                    QCOMPARE(EncodeRequest(twice), EncodeRequest(once));
                } else {
                    const Reply once = DecodeReply(body, limits);
                    const Reply twice = DecodeReply(EncodeReply(once), limits);
                    QCOMPARE(twice.Ok, once.Ok);
                    QCOMPARE(twice.ErrorCode, once.ErrorCode);
                    QCOMPARE(EncodeReply(twice), EncodeReply(once));
                }
                ++decoded;
            } catch (const EParseError&) {
                ++refused;
            }
        }
        // Both outcomes happen: the mutations reach past the first check, and some are refused.
        QVERIFY2(decoded > 100 && refused > 100,
                 qPrintable(QStringLiteral("%1/%2").arg(decoded).arg(refused)));
    }

    void checkResultServ_data() {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("raise");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("success gives the packet") << true << true << "packet";
        QTest::newRow("failure raises the server's message")
            << false << true << "raised: Cliente já cadastrado.";
        QTest::newRow("failure without raise gives an empty packet") << false << false << "empty";
    }
    // Reduces the three possible outcomes to one string, so a row states its outcome as text and a
    // failure shows what happened instead. "other" is in no row and therefore always fails.
    void checkResultServ() {
        QFETCH(bool, ok);
        QFETCH(bool, raise);
        QFETCH(QString, outcome);
        Reply r;
        r.Ok = ok;
        if (ok)
            r.Packet = samplePacket();
        else
            r.ErrorMessage = QStringLiteral("Cliente já cadastrado.");
        QString got;
        try {
            const DataPacket p = CheckResultServ(r, raise, 0);
            got = p == samplePacket()   ? QStringLiteral("packet")
                  : p.FieldCount() == 0 ? QStringLiteral("empty")
                                        : QStringLiteral("other");
        } catch (const EServerError& e) {
            got = QStringLiteral("raised: ") + e.Message();
        }
        QCOMPARE(got, outcome);
    }

    // Follows one connection through three failed attempts: silent with exceptions off, raising
    // from Call although they are still off, and raising from SetConnected once they are on.
    void failedConnectWithoutThrowLeavesItClosedSilently() {
        TNetConnection net;
        net.SetServerName(QStringLiteral("ZUL02400.rdmClienteServ"));
        net.SetThrowException(false);
        int before = 0;
        const quint16 port = closedPort();
        // Host and port are set inside the callback, so the attempt must run BeforeConnect before
        // it reads them. The counter tells how many attempts were really made.
        net.BeforeConnect = [&](TNetConnection& c) {
            ++before;
            c.SetHost(QStringLiteral("127.0.0.1"));
            c.SetPort(port);
        };
        net.SetConnected(true);
        QVERIFY(!net.Connected());
        QVERIFY(!net.LastError().isEmpty());

        // A call tries again (BeforeConnect runs again) and fails with a clear message.
        try {
            net.Call(QStringLiteral("GetTipoCardServ"), {QStringLiteral("0001")});
            QFAIL("the call succeeded");
        } catch (const EServerError& e) {
            QVERIFY2(
                e.Message().contains(QStringLiteral("Não foi possível conectar ao servidor de aplicação")),
                qPrintable(e.Message()));
        }
        // One run from SetConnected and one from Call: the earlier failure is not remembered as
        // final.
        QCOMPARE(before, 2);
        QVERIFY(!net.Connected());

        net.SetThrowException(true);
        QVERIFY_THROWS_EXCEPTION(EServerError, net.SetConnected(true));
        QCOMPARE(before, 3);
    }

    // The argument refers to the caller's variable, so Assign changes list itself even though the
    // CallArg is const. The variable must outlive the argument.
    void byRefArgumentKeepsItsVariable() {
        QString list = QStringLiteral("_A_");
        const CallArg a = ByRef(list);
        QVERIFY(a.IsByRef());
        QCOMPARE(a.Value(), QVariant(QStringLiteral("_A_")));
        a.Assign(QStringLiteral("_B_"));
        QCOMPARE(list, QStringLiteral("_B_"));
        QVERIFY(!CallArg(QStringLiteral("x")).IsByRef());
    }
};

// Starts the tests under a QCoreApplication, with no display needed. The include after it supplies
// the meta-object code of the Q_OBJECT class declared in this source, without which it would not
// link.
QTEST_GUILESS_MAIN(tst_WireFormat)
#include "tst_wireformat.moc"
