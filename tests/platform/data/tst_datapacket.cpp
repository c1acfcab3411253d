// Data packets: the CBOR round trip and what the decoder does with hostile bytes.

#include "platform/core/Errors.h"
#include "platform/data/CborWriter.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataPacket.h"

#include <QCborStreamWriter>
#include <QRandomGenerator>
#include <QtTest>

using namespace zul;

namespace {

// One field of each type used by the tests. The first row has a value everywhere, the second has
// nulls everywhere but in B, and the third holds awkward values such as a single space, zero,
// negative zero and a date in year 1. The byte and index checks below depend on this order, so new
// fields or rows change them.
DataPacket sample() {
    DataPacket p({{"S", FieldType::String, 10},
                  {"F", FieldType::FixedString, 1},
                  {"I", FieldType::Integer, 0},
                  {"R", FieldType::Float, 0},
                  {"B", FieldType::Boolean, 0},
                  {"D", FieldType::Date, 0},
                  {"T", FieldType::DateTime, 0}});
    // The integer is one beyond 2^53 in size and has no exact double, so a decoder that passed it
    // through floating point would change it.
    p.AppendRow({"Ação", "S", qint64(-9007199254740993LL), 2.5, true, QDate(2026, 12, 18),
                 QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)});
    p.AppendRow({QVariant(), QVariant(), QVariant(), QVariant(), false, QVariant(), QVariant()});
    p.AppendRow({"x", " ", 0, -0.0, QVariant(), QDate(1, 1, 1), QVariant()});
    return p;
}

// Uses Qt's own writer and not the project's, so the tests can build malformed packets and have an
// independent reference for the encoder.
QByteArray encode(const std::function<void(QCborStreamWriter&)>& body) {
    QByteArray out;
    QCborStreamWriter w(&out);
    body(w);
    return out;
}

// A packet whose fields and column come from the caller: one column of one field.
QByteArray oneColumn(int type, quint64 rows, const std::function<void(QCborStreamWriter&)>& values) {
    return encode([&](QCborStreamWriter& w) {
        w.startMap(3);
        w.append(QLatin1String("fields"));
        w.startArray(1);
        w.startArray(3);
        w.append(QLatin1String("C"));
        w.append(quint64(type));
        w.append(quint64(0));
        w.endArray();
        w.endArray();
        w.append(QLatin1String("rows"));
        w.append(rows);
        w.append(QLatin1String("columns"));
        w.startArray(1);
        values(w);
        w.endArray();
        w.endMap();
    });
}

} // namespace

class tst_DataPacket : public QObject {
    Q_OBJECT
private slots:
    void roundTripKeepsTypesValuesAndNulls();
    void encodingIsPinnedToTheBytes();
    void writerGivesQtsBytes_data();
    void writerGivesQtsBytes();
    void everyTruncationIsRefused();
    void hostilePackets_data();
    void hostilePackets();
    void randomBytesNeverCrash();
    void refusedRowLeavesThePacketAsItWas_data();
    void refusedRowLeavesThePacketAsItWas();
    void encoderGivesThePacketsBytes_data();
    void encoderGivesThePacketsBytes();
};

void tst_DataPacket::roundTripKeepsTypesValuesAndNulls() {
    const DataPacket p = sample();
    const DataPacket back = DataPacket::FromCbor(p.ToCbor());
    QCOMPARE(back.Fields(), p.Fields());
    QCOMPARE(back.RowCount(), 3);
    QVERIFY(back == p);
    // In the second row S is null while B holds false, so the two checks show that null and false
    // stay apart.
    QVERIFY(back.ColumnAt(0).IsNull(1));
    QVERIFY(!back.ColumnAt(4).IsNull(1));
    QCOMPARE(back.Value(0, 2).toLongLong(), -9007199254740993LL);
    QCOMPARE(back.Value(0, 6).toDateTime().time().msec(), 6);
    // A packet without fields or rows must also survive the trip.
    QCOMPARE(DataPacket::FromCbor(DataPacket().ToCbor()).FieldCount(), 0);

    // Repeated cells are decoded once and shared: each still reads as its own value.
    DataPacket repeats({{"S", FieldType::String, 10}});
    // The list mixes direct repeats, a longer text with the same start, an empty one and a
    // non-ASCII one. A decoder that reused the previous cell on a partial match would return "ab"
    // for "abc".
    for (const char* v : {"ab", "ab", "abc", "ab", "ab", "", "ab", "Ação", "Ação", "ab"})
        repeats.AppendRow({QString::fromUtf8(v)});
    QVERIFY(DataPacket::FromCbor(repeats.ToCbor()) == repeats);
}

// The wire format other clients read: every type, a null of each, non-ASCII text, a negative
// integer beyond 2^53 and a negative zero, byte for byte, both ways.
void tst_DataPacket::encodingIsPinnedToTheBytes() {
    const QByteArray pinned = QByteArray::fromHex(
        "a3666669656c647387836153010a836146020183614903008361520400836142050083614406008361540700"
        "64726f77730367636f6c756d6e7387836641c3a7c3a36ff66178836153f66120833b0020000000000000f600"
        "83fb4004000000000000f6fb800000000000000083f5f4f6836a323032362d31322d3138f66a303030312d30"
        "312d3031837818323032362d30312d30325430333a30343a30352e3030365af6f6");
    // Compared as hex so that a mismatch is readable in the test output.
    QCOMPARE(sample().ToCbor().toHex(), pinned.toHex());
    QVERIFY(DataPacket::FromCbor(pinned) == sample());
    // Decoding and encoding again must give the same bytes, so the decoder loses nothing that the
    // encoder writes.
    QCOMPARE(DataPacket::FromCbor(pinned).ToCbor(), pinned);
}

// Tries each proper prefix, from no bytes at all to all but the last one. None may be taken for a
// shorter valid packet, and none may fail with a different kind of exception.
void tst_DataPacket::everyTruncationIsRefused() {
    const QByteArray full = sample().ToCbor();
    for (int n = 0; n < full.size(); ++n)
        QVERIFY_THROWS_EXCEPTION(EParseError, DataPacket::FromCbor(full.left(n)));
}

// The second column is a fragment of the expected message. It makes sure that a packet is refused
// for the reason under test and not for some earlier fault.
void tst_DataPacket::hostilePackets_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const int S = int(FieldType::String), I = int(FieldType::Integer);
    QTest::newRow("not a map") << encode([](QCborStreamWriter& w) { w.append(1); }) << "mapa";
    // The array header agrees with the row count and the count is within the limit, but no item
    // follows. The decoder has to notice the missing data itself and report the packet as cut
    // short.
    QTest::newRow("huge row claim with no data") << oneColumn(S, 9'000'000, [](QCborStreamWriter& w) {
        w.startArray(9'000'000);
        w.endArray();
    }) << "truncado";
    // The column is empty and does not match the row count either, so the expected message also
    // shows that the limit is checked first.
    QTest::newRow("row count over the limit") << oneColumn(S, 20'000'000, [](QCborStreamWriter& w) {
        w.startArray(0);
        w.endArray();
    }) << "linhas demais";
    QTest::newRow("column shorter than rows") << oneColumn(S, 2, [](QCborStreamWriter& w) {
        w.startArray(1);
        w.append(QLatin1String("a"));
        w.endArray();
    }) << "número de linhas";
    QTest::newRow("string in an integer column") << oneColumn(I, 1, [](QCborStreamWriter& w) {
        w.startArray(1);
        w.append(QLatin1String("a"));
        w.endArray();
    }) << "espera inteiros";
    QTest::newRow("integer in a string column") << oneColumn(S, 1, [](QCborStreamWriter& w) {
        w.startArray(1);
        w.append(7);
        w.endArray();
    }) << "texto";
    QTest::newRow("unknown field type") << oneColumn(42, 0, [](QCborStreamWriter& w) {
        w.startArray(0);
        w.endArray();
    }) << "tipo de campo";
    QTest::newRow("integer beyond 64 bits") << oneColumn(I, 1, [](QCborStreamWriter& w) {
        w.startArray(1);
        // Converts to 2^64 - 1, a valid CBOR unsigned integer that does not fit the signed 64-bit
        // value of an integer field.
        w.append(quint64(-1));
        w.endArray();
    }) << "fora dos limites";
    QTest::newRow("indefinite-length column") << oneColumn(S, 0, [](QCborStreamWriter& w) {
        // Called without a count, startArray writes an array of indefinite length, a legal CBOR
        // form that this format does not accept.
        w.startArray();
        w.endArray();
    }) << "comprimento definido";
    QTest::newRow("bad date") << oneColumn(int(FieldType::Date), 1, [](QCborStreamWriter& w) {
        w.startArray(1);
        w.append(QLatin1String("2026-13-45"));
        w.endArray();
    }) << "data inválida";
    QByteArray repeatCut = oneColumn(S, 2, [](QCborStreamWriter& w) {
        w.startArray(2);
        w.append(QLatin1String("ab"));
        w.append(QLatin1String("ab"));
        w.endArray();
    });
    // Removes the last letter of the second "ab", whose header still claims two characters. A
    // decoder that compares a cell with the previous one must check the remaining length before it
    // does.
    repeatCut.chop(1);
    QTest::newRow("repeated text cut short") << repeatCut << "truncado";
    QByteArray extra = sample().ToCbor();
    extra.append('\0');
    QTest::newRow("bytes after the packet") << extra << "bytes a mais";
    QTest::newRow("huge string length claimed")
        << QByteArray::fromHex("a3666669656c647381837b00000000ffffffff") << "longo demais";
}

// Only EParseError is caught, so an exception of another type escapes and fails the test.
void tst_DataPacket::hostilePackets() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    try {
        DataPacket::FromCbor(bytes);
        QFAIL("a hostile packet must be refused");
    } catch (const EParseError& e) {
        QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
    }
}

void tst_DataPacket::randomBytesNeverCrash() {
    const QByteArray good = sample().ToCbor();
    // The seed is fixed, so a failing run can be repeated with the same bytes.
    QRandomGenerator rng(20261218);
    int refused = 0;
    for (int i = 0; i < 3000; ++i) {
        QByteArray b = good;
        // Between one and four bytes are overwritten. Some results still decode, and that is
        // accepted; what must not happen is a crash or an exception other than EParseError.
        const int flips = 1 + int(rng.bounded(4));
        for (int k = 0; k < flips; ++k)
            b[int(rng.bounded(b.size()))] = char(rng.bounded(256));
        try {
            DataPacket::FromCbor(b);
        } catch (const EParseError&) {
            ++refused;
        }
    }
    // Guards against a run in which the damage never reached the decoder's checks and the test
    // proved nothing.
    QVERIFY(refused > 0);
}

// The position matters because a row is spread over several columns. When the last field is
// refused, the six before it were acceptable, and none of them may keep its new value.
void tst_DataPacket::refusedRowLeavesThePacketAsItWas_data() {
    QTest::addColumn<int>("badField"); // the field given a value of the wrong type
    QTest::addColumn<QVariant>("badValue");
    QTest::newRow("first field") << 0 << QVariant("dez");
    QTest::newRow("middle field") << 2 << QVariant("x");
    QTest::newRow("last field") << 6 << QVariant("31/02/2026");
}

void tst_DataPacket::refusedRowLeavesThePacketAsItWas() {
    QFETCH(int, badField);
    QFETCH(QVariant, badValue);
    DataPacket p({{"I", FieldType::Integer, 0},
                  {"S", FieldType::String, 10},
                  {"R", FieldType::Float, 0},
                  {"B", FieldType::Boolean, 0},
                  {"F", FieldType::FixedString, 1},
                  {"T", FieldType::DateTime, 0},
                  {"D", FieldType::Date, 0}});
    p.AppendRow({1, "um", 1.5, true, "S", QVariant(), QDate(2026, 1, 1)});
    const DataPacket before = p;
    const std::vector<QVariant> good{2, "dois", 2.5, false, "N", QVariant(), QDate(2026, 1, 2)};
    std::vector<QVariant> bad = good;
    bad[badField] = badValue;
    try {
        p.AppendRow(bad);
        QFAIL("a value of the wrong type must be refused");
    } catch (const EDataSetError& e) {
        // The message must name the refused field, so the caller can tell which value was wrong.
        QVERIFY2(e.Message().contains(p.Fields()[badField].name), qPrintable(e.Message()));
    }
    QCOMPARE(p.RowCount(), 1);
    // Checked column by column, since one column longer than the others would shift the values of
    // later rows.
    for (int i = 0; i < p.FieldCount(); ++i)
        QCOMPARE(p.ColumnAt(i).Size(), 1);
    QVERIFY(p == before);
    // The packet goes on as if the refused row had never been offered.
    p.AppendRow(good);
    const DataPacket back = DataPacket::FromCbor(p.ToCbor());
    QCOMPARE(back.RowCount(), 2);
    QVERIFY(back == p);
    ClientDataSet ds;
    // Loading into a dataset reads the packet a second way and confirms that the values of the
    // accepted row sit together in row two.
    ds.SetData(p);
    ds.Last();
    QCOMPARE(ds.RecordCount(), 2);
    QCOMPARE(ds.FieldByName("S")->AsString(), QString("dois"));
    QCOMPARE(ds.FieldByName("D")->AsDate(), QDate(2026, 1, 2));
}

// The packet and message writer must give, item for item, what Qt's own CBOR writer gives: the
// bytes on the wire are pinned to it.
void tst_DataPacket::writerGivesQtsBytes_data() {
    QTest::addColumn<QVariant>("value");
    // The sizes at which a CBOR integer needs a longer form: up to 23 fits in the first byte, 24
    // needs one more, 256 two, 65536 four and 4294967296 eight.
    const qint64 edges[] = {0,     23,    24,           255,          256,
                            65535, 65536, 4294967295LL, 4294967296LL, std::numeric_limits<qint64>::max()};
    for (qint64 e : edges) {
        QTest::addRow("integer %lld", e) << QVariant(e);
        // CBOR stores a negative number n as -1 - n, so -e - 1 carries the same argument e and
        // meets the same size limits: for 24 it is -25. For the largest e it gives the smallest
        // qint64 without overflow.
        QTest::addRow("integer -%lld-1", e) << QVariant(-e - 1);
    }
    // Beyond the range of qint64, so it must go through the unsigned path of both writers.
    QTest::newRow("unsigned max") << QVariant(std::numeric_limits<quint64>::max());
    for (double d : {0.0, -0.0, 2.5, 0.1, 1e300, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()})
        QTest::addRow("double %g", d) << QVariant(d);
    QTest::newRow("true") << QVariant(true);
    QTest::newRow("false") << QVariant(false);
    QTest::newRow("null") << QVariant();
    QTest::newRow("empty text") << QVariant(QString(""));
    QTest::newRow("ASCII") << QVariant(QStringLiteral("0002"));
    QTest::newRow("accents") << QVariant(QStringLiteral("Ação"));
    // Such a character takes two units in a QString but a single UTF-8 sequence on the wire, so
    // the writer has to join the pair and count the length in bytes.
    QTest::newRow("outside the BMP") << QVariant(QString::fromUtf8("a\xF0\x9F\x8D\x8E"));
    QTest::newRow("23 and 24 characters") << QVariant(QString(23, u'x') + QString(24, u'y'));
    QTest::newRow("300 characters") << QVariant(QString(300, u'z'));
    // A byte array stands for Latin-1 text here. Its accented letter is one byte in memory and two
    // in UTF-8, so the length in the header differs from the size of the input.
    QTest::newRow("Latin-1 key") << QVariant(QByteArray("caf\xE9"));
}

// The variant's type selects the call, and the same value goes to both writers in step. A new type
// in the data needs its own case, or it would be written as null by both and prove nothing.
void tst_DataPacket::writerGivesQtsBytes() {
    QFETCH(QVariant, value);
    QByteArray ours;
    CborWriter w(ours);
    const QByteArray qts = encode([&](QCborStreamWriter& q) {
        switch (value.metaType().id()) {
        case QMetaType::LongLong:
            q.append(value.toLongLong());
            w.Integer(value.toLongLong());
            break;
        case QMetaType::ULongLong:
            q.append(value.toULongLong());
            w.Unsigned(value.toULongLong());
            break;
        case QMetaType::Double:
            q.append(value.toDouble());
            w.Double(value.toDouble());
            break;
        case QMetaType::Bool:
            q.append(value.toBool());
            w.Bool(value.toBool());
            break;
        case QMetaType::QString:
            q.append(value.toString());
            w.Text(value.toString());
            break;
        case QMetaType::QByteArray: {
            // QLatin1String does not own its characters, so the byte array is kept in a local
            // while both writers read from it.
            const QByteArray latin1 = value.toByteArray();
            q.append(QLatin1String(latin1));
            w.Text(QLatin1String(latin1));
            break;
        }
        default:
            q.append(nullptr);
            w.Null();
        }
        // Headers are written after each value to show that the writer can go on from there. A
        // count of 70000 is over 65535 and takes the four-byte form, while 3 fits in the first
        // byte.
        q.startArray(70000);
        w.StartArray(70000);
        q.startMap(3);
        w.StartMap(3);
    });
    QCOMPARE(ours.toHex(' '), qts.toHex(' '));
}

// Encoding rows as they come gives the bytes of the packet holding the same values: each value
// converted as a column converts it, empty text as null, refused values refused.
void tst_DataPacket::encoderGivesThePacketsBytes_data() {
    QTest::addColumn<bool>("textAsStrings");
    QTest::newRow("values as variants") << false;
    QTest::newRow("text through the string path") << true;
}

// Feeds the same rows to a packet, whole, and to an encoder, cell by cell, then compares the
// bytes. The two data rows differ only in the route that text takes into the encoder.
void tst_DataPacket::encoderGivesThePacketsBytes() {
    QFETCH(bool, textAsStrings);
    // The last two rows hold values of other types than their columns: "12" for an integer, "-0.5"
    // for a float, "true" and 0 for a boolean, texts for dates. Both sides must convert them
    // alike.
    const std::vector<std::vector<QVariant>> rows{
        {"Ação", "S", qint64(-9007199254740993LL), 2.5, true, QDate(2026, 12, 18),
         QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)},
        {QVariant(), QVariant(), QVariant(), QVariant(), false, QVariant(), QVariant()},
        {"", " ", "12", "-0.5", "true", "2026-02-28", QVariant()},
        {"x", "x", 7, 3, 0, QDate(1, 1, 1), "2026-01-02T03:04:05.006Z"}};
    DataPacket held(sample().Fields());
    PacketEncoder encoder(sample().Fields());
    for (const auto& row : rows) {
        held.AppendRow(row);
        for (int f = 0; f < int(row.size()); ++f) {
            if (!row[f].isValid())
                encoder.AppendNull(f);
            else if (textAsStrings && row[f].typeId() == QMetaType::QString)
                encoder.AppendString(f, row[f].toString());
            else
                encoder.Append(f, row[f]);
        }
        // Closes the row once each field has been given exactly one value or null.
        encoder.EndRow();
    }
    QCOMPARE(encoder.RowCount(), int(rows.size()));
    QCOMPARE(encoder.ToCbor().toHex(), held.ToCbor().toHex());
    // The hint may be too large but not too small, so a buffer reserved from it holds the whole
    // packet.
    QVERIFY(encoder.SizeHint() >= encoder.ToCbor().size());
    QCOMPARE(PacketEncoder({}).ToCbor(), DataPacket().ToCbor());
    // Field 2 is the integer and field 5 the date. Each entry point must refuse text that does not
    // convert, as AppendRow does.
    QVERIFY_THROWS_EXCEPTION(EDataSetError, encoder.Append(2, QStringLiteral("doze")));
    QVERIFY_THROWS_EXCEPTION(EDataSetError, encoder.AppendString(5, u"2026-13-45"));
}

QTEST_GUILESS_MAIN(tst_DataPacket)
#include "tst_datapacket.moc"
