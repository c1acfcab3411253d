// docs/protocol.md as a client in another language reads it: every example exchange in it is
// sent to the real zul-appserver on the demo data and must be answered exactly as written; its
// column lists, error codes and demo codes must be those of the code and the data.
#include "DemoFacts.h"
#include "Schema.h"
#include "ScratchDatabase.h"
#include "ServerProcess.h"
#include "domain/Records.h"
#include "platform/net/Frame.h"
#include "platform/net/Message.h"

#include <QCborStreamWriter>
#include <QCborValue>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QtTest>

using namespace zul;
using zul::schema::ScratchDatabase;

namespace {

// The path comes from ZUL_SOURCE_DIR at compile time, so the tests read the copy in the source
// tree, whatever the working directory. If the file cannot be opened, qFatal ends the program, so
// callers need not handle a missing document.
QString document() {
    QFile f(QStringLiteral(ZUL_SOURCE_DIR "/docs/protocol.md"));
    if (!f.open(QIODevice::ReadOnly)) qFatal("docs/protocol.md is missing");
    return QString::fromUtf8(f.readAll());
}

// The document's diagnostic notation (JSON with integer map keys): parsed in order, repeated
// keys kept, into CBOR of definite lengths and into one canonical text.
class Diagnostic {
public:
    // One object reads one text once: the position and the error flag start fresh here and are not
    // reset by Parse, so a second Parse would begin at the end of the text and fail.
    explicit Diagnostic(const QString& text)
        : m_s(text) {}

    // The whole text is parsed into a tree before anything is written, so on failure neither
    // output is touched.
    bool Parse(QByteArray* cbor, QString* canonical) {
        Node root = value();
        space();
        // Only white space may follow the first value; "{1: 2} 3" is refused as a whole.
        if (m_i != m_s.size()) m_ok = false;
        if (!m_ok) return false;
        QCborStreamWriter w(cbor);
        write(w, root);
        *canonical = root.text;
        return true;
    }

    // Both sides of the comparison quote strings through this function, so its escaping only has
    // to be consistent between them.
    static QString Text(const QString& s) {
        QString out = QStringLiteral("\"");
        for (const QChar c : s)
            out +=
                c == QLatin1Char('"') || c == QLatin1Char('\\') ? QString(QLatin1Char('\\')) + c : QString(c);
        return out + QLatin1Char('"');
    }

    // The same canonical text of a decoded item.
    static QString Canonical(const QCborValue& v) {
        // Pairs are taken in the order in which they arrived, unsorted, so a reply whose keys come
        // in another order than the document's gives a different text.
        if (v.isMap()) {
            QStringList parts;
            const QCborMap m = v.toMap();
            for (auto it = m.begin(); it != m.end(); ++it)
                parts << Canonical(it.key()) + QLatin1Char(':') + Canonical(it.value());
            return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
        }
        if (v.isArray()) {
            QStringList parts;
            for (const QCborValue& e : v.toArray())
                parts << Canonical(e);
            return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
        }
        if (v.isString()) return Text(v.toString());
        if (v.isInteger()) return QString::number(v.toInteger());
        if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        if (v.isNull()) return QStringLiteral("null");
        // Other types, such as doubles or byte strings, become a number in angle brackets. The
        // parser has no such form, so they can never equal a written reply.
        return QStringLiteral("<%1>").arg(int(v.type()));
    }

private:
    // Each node carries its own canonical text, put together from its children's while parsing. An
    // untouched node is a null.
    struct Node {
        enum Kind { Map, Array, String, Integer, Bool, Null } kind = Null;
        QString string;
        // Also holds a Bool, as 1 or 0.
        qint64 integer = 0;
        std::vector<Node> items; // a map's keys and values alternate
        QString text;
    };

    static void write(QCborStreamWriter& w, const Node& n) {
        switch (n.kind) {
        case Node::Map:
            // The length is given up front, which makes the map definite; {1: "a", 2: 3} has four
            // items and so is announced as two pairs. This relies on container() adding a key and
            // its value together.
            w.startMap(quint64(n.items.size() / 2));
            for (const Node& i : n.items)
                write(w, i);
            w.endMap();
            break;
        case Node::Array:
            w.startArray(quint64(n.items.size()));
            for (const Node& i : n.items)
                write(w, i);
            w.endArray();
            break;
        case Node::String:
            w.append(n.string);
            break;
        case Node::Integer:
            w.append(n.integer);
            break;
        case Node::Bool:
            // The comparison yields a bool and so picks the overload that writes true or false;
            // passing the integer itself would write a number.
            w.append(n.integer != 0);
            break;
        case Node::Null:
            w.append(nullptr);
            break;
        }
    }

    void space() {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
    }
    // Skips white space, then consumes the character only if it matches. On a mismatch the
    // character stays unread, so the caller can test for another one.
    bool eat(QChar c) {
        space();
        if (m_i < m_s.size() && m_s[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    // The caller has already consumed the opening bracket. Items are read until the closing one,
    // calling value() again for nested content.
    Node container(Node::Kind kind, QChar close) {
        Node n;
        n.kind = kind;
        QStringList parts;
        // The closing bracket is tried before the comma, so an empty container ends at once. A
        // trailing comma is refused: in "[1,]" the comma is eaten, then value() meets "]" and
        // finds no digits.
        while (m_ok && !eat(close)) {
            // An error only clears the flag; value() then returns at once without reading, and the
            // loop ends at its next test.
            if (!n.items.empty() && !eat(QLatin1Char(','))) m_ok = false;
            n.items.push_back(value());
            // A copy, not a reference, because adding the map's value below may move the items in
            // memory.
            QString part = n.items.back().text;
            if (kind == Node::Map) {
                if (!eat(QLatin1Char(':'))) m_ok = false;
                n.items.push_back(value());
                part += QLatin1Char(':') + n.items.back().text;
            }
            parts << part;
            if (m_i >= m_s.size()) m_ok = false;
        }
        n.text = (kind == Node::Map ? QStringLiteral("{") : QStringLiteral("[")) +
                 parts.join(QLatin1Char(',')) + close;
        return n;
    }
    // Recursive descent, where the first character decides the type. Whatever matches no other
    // form is tried as an integer and fails there.
    Node value() {
        space();
        Node n;
        if (!m_ok || m_i >= m_s.size()) {
            m_ok = false;
            return n;
        }
        const QChar c = m_s[m_i];
        if (c == QLatin1Char('{')) {
            ++m_i;
            return container(Node::Map, QLatin1Char('}'));
        }
        if (c == QLatin1Char('[')) {
            ++m_i;
            return container(Node::Array, QLatin1Char(']'));
        }
        if (c == QLatin1Char('"')) {
            n.kind = Node::String;
            for (++m_i; m_i < m_s.size() && m_s[m_i] != QLatin1Char('"'); ++m_i) {
                // A backslash makes the next character literal, so an escaped quote does not end
                // the string.
                if (m_s[m_i] == QLatin1Char('\\') && m_i + 1 < m_s.size()) ++m_i;
                n.string += m_s[m_i];
            }
            // Steps over the closing quote. If the text ran out first, the position ends one past
            // its size, which Parse rejects.
            ++m_i;
            n.text = Text(n.string);
        } else if (m_s.mid(m_i, 4) == QLatin1String("true") || m_s.mid(m_i, 5) == QLatin1String("false")) {
            n.kind = Node::Bool;
            n.integer = c == QLatin1Char('t');
            m_i += n.integer ? 4 : 5;
            n.text = n.integer ? QStringLiteral("true") : QStringLiteral("false");
        } else if (m_s.mid(m_i, 4) == QLatin1String("null")) {
            m_i += 4;
            n.text = QStringLiteral("null");
        } else {
            // The start is kept before the sign is skipped, so that the conversion sees it, as in
            // -32601.
            const qsizetype start = m_i;
            if (c == QLatin1Char('-')) ++m_i;
            while (m_i < m_s.size() && m_s[m_i].isDigit())
                ++m_i;
            bool ok = false;
            n.kind = Node::Integer;
            n.integer = m_s.mid(start, m_i - start).toLongLong(&ok);
            // Catches a missing number, a lone minus sign and a value too large for 64 bits.
            if (!ok) m_ok = false;
            // Written from the parsed number, so 007 becomes 7, as a decoded integer would print.
            n.text = QString::number(n.integer);
        }
        return n;
    }

    QString m_s;
    qsizetype m_i = 0;
    // Once false it stays false, and every later value() gives up immediately.
    bool m_ok = true;
};

// The line is that of the request, counted from 1, for failure messages. A request without a reply
// keeps an empty one, which later fails to parse.
struct Exchange {
    int line = 0;
    QString request, reply;
};

// Every "→ request" / "← reply" pair of the ```cbor-diag blocks, in order.
std::vector<Exchange> exchanges(const QString& doc) {
    std::vector<Exchange> out;
    bool inBlock = false;
    // Points into the last element of the result. Adding an element may move them all, so it is
    // set again right after each addition.
    QString* current = nullptr;
    const QStringList lines = doc.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QString& line = lines[n];
        if (line.startsWith(QLatin1String("```"))) {
            // Any fence changes the state: only the exact opening starts a block, while a plain
            // closing fence or one of another language ends it.
            inBlock = line == QLatin1String("```cbor-diag");
            current = nullptr;
            continue;
        }
        if (!inBlock) continue;
        if (line.startsWith(QStringLiteral("→"))) {
            out.push_back({n + 1, line.mid(1), {}});
            current = &out.back().request;
        } else if (line.startsWith(QStringLiteral("←")) && !out.empty()) {
            out.back().reply = line.mid(1);
            // Lines that follow without an arrow are appended here, so a message may span several
            // lines; the parser skips the breaks as white space.
            current = &out.back().reply;
        } else if (current) {
            *current += QLatin1Char('\n') + line;
        }
    }
    return out;
}

} // namespace

// One seeded database and one running server are shared by all the tests, set up once before the
// first and taken down after the last.
class tst_ProtocolDoc : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        m_database =
            std::make_unique<ScratchDatabase>(ScratchDatabase::Engine::Sqlite, QStringLiteral("doc"));
        {
            // The inner scope destroys this handle before the connection is closed by name, since
            // Qt expects no handle to be in use when its connection is removed.
            QSqlDatabase c = db::OpenDatabase(m_database->Settings(), QStringLiteral("tst-doc"));
            schema::SeedDemo(c, 200); // what --seed-demo gives
        }
        db::CloseDatabase(QStringLiteral("tst-doc"));
        // Started only after seeding is finished and on the same settings, so it serves the demo
        // data from its first request.
        m_server = std::make_unique<ServerProcess>(m_database->Settings());
        m_doc = document();
    }
    void cleanupTestCase() {
        if (m_server) QCOMPARE(m_server->Terminate(), 0);
        // The server goes before the database it is using.
        m_server.reset();
        m_database.reset();
    }

    void everyExampleIsAnsweredAsWritten() {
        const auto all = exchanges(m_doc);
        // Guards against passing on nothing: if the fences or arrows changed form, exchanges()
        // would find no pairs and the loop below would check nothing.
        QVERIFY(all.size() >= 15);
        // All examples share one connection and run in document order, so an example may depend on
        // what earlier ones set up, and moving one can change its answer.
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, m_server->Port());
        QVERIFY(s.waitForConnected(10000));
        for (const Exchange& e : all) {
            const QString where = QStringLiteral("docs/protocol.md:%1").arg(e.line);
            QByteArray body;
            QString ignored;
            QVERIFY2(Diagnostic(e.request).Parse(&body, &ignored),
                     qPrintable(where + QStringLiteral(": request")));
            s.write(net::EncodeFrame(body));
            QByteArray reply;
            const QDeadlineTimer deadline(20000);
            for (;;) {
                // Reading is tried before waiting, because a complete frame may already be
                // buffered and no new data would then arrive to end the wait.
                if (auto b = net::TryReadFrame(s, net::FrameLimits{})) {
                    reply = *b;
                    break;
                }
                QVERIFY2(!deadline.hasExpired() && s.state() == QAbstractSocket::ConnectedState,
                         qPrintable(where + QStringLiteral(": no reply")));
                // Waits in short slices so that the deadline and the connection state are checked
                // again between them.
                s.waitForReadyRead(100);
            }
            const QString got = Diagnostic::Canonical(QCborValue::fromCbor(reply));
            if (e.reply.contains(QStringLiteral("…"))) {
                // Abridged: the kind of reply and, for a failure, its code.
                const QString kind = e.reply.contains(QLatin1String("\"error\"")) ? QStringLiteral("error")
                                                                                  : QStringLiteral("result");
                // The colon is part of the search, so the word must be a key and not a text value;
                // canonical text has no space before it.
                QVERIFY2(got.contains(QLatin1Char('"') + kind + QStringLiteral("\":")),
                         qPrintable(where + QStringLiteral(": ") + got));
                continue;
            }
            QByteArray unused;
            QString want;
            QVERIFY2(Diagnostic(e.reply).Parse(&unused, &want),
                     qPrintable(where + QStringLiteral(": reply")));
            // Comparing canonical texts makes spacing and line breaks in the document irrelevant,
            // but not the order of keys.
            QVERIFY2(got == want,
                     qPrintable(QStringLiteral("%1\n   got: %2\n  want: %3").arg(where, got, want)));
        }
    }

    void columnListsAreTheRecords_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("record");
        // Builds the form the document uses, such as "NAME 1/6", with the field type as its enum
        // number, so renumbering the types also means editing the document.
        auto text = [](const std::vector<FieldDef>& fields) {
            QStringList out;
            for (const auto& f : domain::PacketFieldsOf(fields))
                out << QStringLiteral("%1 %2/%3").arg(f.name).arg(int(f.type)).arg(f.size);
            return out.join(QStringLiteral(", "));
        };
        QTest::newRow("GetTipoCardServ") << "GetTipoCardServ" << text(domain::TipoCardServFields());
        QTest::newRow("GetCliente") << "GetCliente" << text(domain::ClieServFields());
        QTest::newRow("GetValidaClie") << "GetValidaClie" << text(domain::ValidaClieFields());
        QTest::newRow("GetTipoCardServAux") << "GetTipoCardServAux" << text(domain::TipoCardServAuxFields());
    }
    void columnListsAreTheRecords() {
        QFETCH(QString, method);
        QFETCH(QString, record);
        // "- `Method`: `NAME` t/s, `NAME` t/s, ..." possibly over several lines.
        const QRegularExpression item(QStringLiteral("^- `%1`: ([^\\n]*(?:\\n  [^\\n]*)*)").arg(method),
                                      QRegularExpression::MultilineOption);
        // A continuation line must be indented by two spaces; the match ends at the first line
        // that is not.
        const auto m = item.match(m_doc);
        QVERIFY2(m.hasMatch(), qPrintable(method));
        QString listed = m.captured(1);
        // Reduces the Markdown to the plain form built from the record: "`A` 1/6 (key),",
        // continued by "`B` 2/8.", becomes "A 1/6, B 2/8". Remarks in parentheses are dropped, so
        // the document may explain a column freely.
        listed.replace(QLatin1Char('`'), QString()).replace(QStringLiteral("\n  "), QStringLiteral(" "));
        listed.remove(QRegularExpression(QStringLiteral(" \\([^)]*\\)")));
        listed = listed.simplified();
        if (listed.endsWith(QLatin1Char('.'))) listed.chop(1);
        QCOMPARE(listed, record);
    }

    void errorCodeTableIsComplete() {
        QSet<int> listed;
        const QRegularExpression row(QStringLiteral("^\\| (-32\\d\\d\\d) \\|"),
                                     QRegularExpression::MultilineOption);
        for (auto it = row.globalMatch(m_doc); it.hasNext();)
            listed.insert(it.next().captured(1).toInt());
        // The sets must be equal, so a code missing from the table fails as much as one the table
        // invents. A new code has to be added here as well as to the document.
        const QSet<int> codes{net::ParseError,    net::InvalidRequest,   net::MethodNotFound,
                              net::InvalidParams, net::InternalError,    net::Refused,
                              net::Unauthorized,  net::DeadlineExceeded, net::Busy};
        QCOMPARE(listed, codes);
    }

    // The demo codes the document lists are in the demo data.
    void demoCodesExist_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("codes");
        // A row has a one-word label, `TABLE.COLUMN` in capital letters and a cell of codes; table
        // rows of another shape are passed over.
        const QRegularExpression row(QStringLiteral("^\\| (\\w+) \\| `([A-Z]+)\\.([A-Z]+)` \\| ([^|]+) \\|"),
                                     QRegularExpression::MultilineOption);
        for (auto it = row.globalMatch(document()); it.hasNext();) {
            const auto m = it.next();
            // Table and column names cannot be bound as parameters, so they go into the SQL text,
            // where the pattern limits them to letters. The code itself stays a placeholder.
            QTest::newRow(qPrintable(m.captured(1)))
                << QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(m.captured(2), m.captured(3))
                << m.captured(4).trimmed();
        }
    }
    void demoCodesExist() {
        QFETCH(QString, sql);
        QFETCH(QString, codes);
        QSqlDatabase c = db::OpenDatabase(m_database->Settings(), QStringLiteral("tst-doc"));
        static const QRegularExpression code(QStringLiteral("`([^`]+)`"));
        int n = 0;
        for (auto it = code.globalMatch(codes); it.hasNext(); ++n) {
            QSqlQuery q(c);
            QVERIFY(q.prepare(sql));
            q.bindValue(0, it.next().captured(1));
            // COUNT(*) yields a row even when nothing matches, so a failure here means the query
            // itself failed; an absent code shows in the count below.
            QVERIFY(q.exec() && q.next());
            QVERIFY2(q.value(0).toInt() > 0, qPrintable(sql + QLatin1Char(' ') + codes));
        }
        // A cell without a code in backquotes would skip the loop and pass unchecked.
        QVERIFY(n > 0);
    }

private:
    // Declared before the server so that it is destroyed after it, even when cleanup stops early.
    std::unique_ptr<ScratchDatabase> m_database;
    std::unique_ptr<ServerProcess> m_server;
    QString m_doc;
};

// No GUI application is needed, only the core one. The moc include below is required because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_ProtocolDoc)
#include "tst_protocoldoc.moc"
