// The deterministic demo data: fixed branches, menu types, services and offerings, and any number
// of clients whose every value follows from (client number, seed) alone.

#include "DemoFacts.h"
#include "InTransaction.h"
#include "Schema.h"
#include "domain/CheckDigits.h"
#include "platform/core/Errors.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <array>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace zul::schema {
namespace demo {
namespace {

// Unsigned arithmetic wraps modulo 2^64, so overflow is well defined here. Each step can be
// undone, which means two different inputs never give the same output.
quint64 mix(quint64 x) {
    // splitmix64: the same stream on every platform, unlike the standard distributions.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// ClientOf picks from these tables by hash modulo the table size, so adding, removing or
// reordering an entry changes the names that a given seed produces.
const std::array<const char*, 24> kFirstNames = {
    "Ana",     "João",   "Maria",  "José",   "Francisca", "Antônio", "Adriana",  "Carlos",
    "Juliana", "Paulo",  "Márcia", "Pedro",  "Fernanda",  "Lucas",   "Patrícia", "Luiz",
    "Aline",   "Marcos", "Sandra", "Rafael", "Camila",    "Gabriel", "Letícia",  "Conceição"};
const std::array<const char*, 24> kSurnames = {
    "Silva",   "Santos",  "Oliveira",   "Souza",   "Rodrigues", "Ferreira",  "Alves",     "Pereira",
    "Lima",    "Gomes",   "Costa",      "Ribeiro", "Martins",   "Carvalho",  "Araújo",    "Melo",
    "Barbosa", "Cardoso", "Nascimento", "Rocha",   "Moreira",   "Conceição", "Guimarães", "Magalhães"};
const std::array<const char*, 10> kCompanyKinds = {"Padaria",
                                                   "Mercearia",
                                                   "Distribuidora de Alimentos",
                                                   "Hortifrúti",
                                                   "Laticínios",
                                                   "Açougue",
                                                   "Cooperativa Agrícola",
                                                   "Panificadora",
                                                   "Comércio de Cereais",
                                                   "Frigorífico"};
const std::array<const char*, 4> kCompanySuffixes = {"Ltda", "S.A.", "ME", "EIRELI"};

// The padding keeps leading zeros: 1234 becomes "000001234" before CompletaCpf completes it.
// Without it a small number would give a base that is too short.
QString cpfOf(quint64 base9) {
    return domain::CompletaCpf(QString::number(base9).rightJustified(9, QLatin1Char('0')));
}

// Eight root digits and the fixed "0001" make the twelve digits that CompletaCnpj receives, so
// distinct roots are enough to keep the numbers distinct.
QString cnpjOf(quint64 root8) {
    return domain::CompletaCnpj(QString::number(root8).rightJustified(8, QLatin1Char('0')) +
                                QStringLiteral("0001"));
}

// Compares the count of the first character with the length: "11111111111" is true, "11111111112"
// false. The emptiness test comes first because d[0] needs a character to read.
bool allSame(const QString& d) {
    return !d.isEmpty() && d.count(d[0]) == d.size();
}

// A null centralOf is stored as SQL NULL. The table covers a central that points to itself (0005),
// centrals that point nowhere (0001, 0010) and a branch with no central at all (0020).
struct Branch {
    const char *code, *name, *cntrResc, *central, *centralOf;
};
const Branch kBranches[] = {
    {"0001", "Central Norte", "N", "S", nullptr},
    {"0002", "Escola Municipal Aurora", "N", "N", "0001"},
    {"0003", "Escola Estadual Boa Vista", "S", "N", "0001"},
    {"0004", "Creche Pequeno Príncipe", "N", "N", "0001"},
    {"0005", "Central Sul", "N", "S", "0005"},
    {"0006", "Escola Rio Branco", "N", "N", "0005"},
    {"0007", "Escola Santa Luzia", "N", "N", "0005"},
    {"0010", "Central Leste", "N", "S", nullptr},
    {"0020", "Cozinha Avulsa", "N", "N", nullptr},
};

// The longest names fill their columns (100 and 40), so a full DSTIPOSERV is 143 characters.
const QString kLongMenuName = QStringLiteral("Dieta especial para alunos com restrições alimentares: sem "
                                             "glúten, sem lactose e pouco sódio, sem açúcar")
                                  .left(100);
struct Pair {
    const char *code, *name;
};
// The null name of DIETA is a marker: SeedDemo puts kLongMenuName there, as that text is a QString
// built at run time and cannot sit in this table.
const Pair kMenus[] = {{"ALMOCO", "Almoço"},
                       {"CAFE", "Café da manhã"},
                       {"DIETA", nullptr},
                       {"JANTAR", "Jantar"},
                       {"LANCHE", "Lanche da tarde"}};
const Pair kServices[] = {{"S01", "Merenda escolar"},
                          {"S02", "Educação infantil em período integral"},
                          {"S03", "Educação de jovens e adultos no noturno."}};
struct Service {
    const char *branch, *service;
};
const Service kBranchServices[] = {{"0002", "S01"}, {"0002", "S02"}, {"0003", "S01"}, {"0003", "S03"},
                                   {"0004", "S01"}, {"0005", "S01"}, {"0006", "S01"}, {"0006", "S02"},
                                   {"0007", "S01"}, {"0020", "S01"}};
struct Offering {
    const char *branch, *menu, *service, *central;
};
// Each row uses a menu from kMenus and a branch and service pair from kBranchServices, and its
// central repeats the centralOf of that branch. Keep the tables in step when editing. The order
// matters too, since SeedDemo hands clients out by position.
const Offering kOfferings[] = {{"0002", "CAFE", "S01", "0001"},   {"0002", "ALMOCO", "S01", "0001"},
                               {"0002", "LANCHE", "S02", "0001"}, {"0003", "ALMOCO", "S01", "0001"},
                               {"0003", "JANTAR", "S03", "0001"}, {"0005", "LANCHE", "S01", "0005"},
                               {"0006", "CAFE", "S01", "0005"},   {"0006", "DIETA", "S02", "0005"},
                               {"0007", "ALMOCO", "S01", "0005"}, {"0020", "ALMOCO", "S01", nullptr}};

// A null pointer becomes a null QVariant that still has the string type, so it is bound as SQL
// NULL and not as an empty text.
QVariant text(const char* s) {
    return s ? QVariant(QString::fromUtf8(s)) : QVariant(QMetaType::fromType<QString>());
}

QVariant text(const QString& s) {
    return QVariant(s);
}

// Any driver other than QIBASE takes the SQLite path, both in BatchInsert and in SeedDemo.
bool isFirebird(const QSqlDatabase& db) {
    return db.driverName() == QLatin1String("QIBASE");
}

// Inserts rows of one table in multi-row statements (SQLite: VALUES lists; Firebird: EXECUTE
// BLOCK), every value bound.
class BatchInsert {
public:
    // Each column comes with its length in characters, which matters just for Firebird, where the
    // parameters are declared with it. The connection is held by reference and must outlive this
    // object.
    BatchInsert(QSqlDatabase& db, QString table, std::vector<std::pair<QString, int>> columns,
                int rowsPerBatch)
        : m_db(db)
        , m_table(std::move(table))
        , m_columns(std::move(columns))
        , m_rowsPerBatch(rowsPerBatch) {}

    void Add(std::vector<QVariant> row) {
        m_pending.push_back(std::move(row));
        // A full batch is sent at once; the remainder waits for the caller's Flush, as there is no
        // destructor that sends it. With 100 rows per batch, 250 rows go out as 100, 100 and a
        // final 50.
        if (static_cast<int>(m_pending.size()) == m_rowsPerBatch) Flush();
    }

    void Flush() {
        if (m_pending.empty()) return;
        const int rows = static_cast<int>(m_pending.size());
        QSqlQuery& q = prepared(rows);
        // Values are bound by position, row after row and column after column, the order in which
        // statement() writes its marks. A row must therefore hold exactly one value per column.
        for (const auto& row : m_pending)
            for (const QVariant& v : row)
                q.addBindValue(v);
        if (!q.exec()) throw EDatabaseError(QStringLiteral("%1: %2").arg(m_table, q.lastError().text()));
        m_pending.clear();
    }

private:
    // The SQL text depends on the number of rows, so one prepared query is kept per count. A long
    // load normally needs two: one for full batches and one for the remainder.
    QSqlQuery& prepared(int rows) {
        auto& slot = m_prepared[rows];
        if (!slot) {
            slot = std::make_unique<QSqlQuery>(m_db);
            if (!slot->prepare(statement(rows)))
                throw EDatabaseError(QStringLiteral("%1: %2").arg(m_table, slot->lastError().text()));
        }
        return *slot;
    }

    QString statement(int rows) const {
        QStringList names;
        for (const auto& c : m_columns)
            names << c.first;
        const QString head =
            QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(m_table, names.join(QLatin1Char(',')));
        // Three columns and two rows give "VALUES (?,?,?),(?,?,?)".
        if (!isFirebird(m_db)) {
            QStringList marks(static_cast<int>(m_columns.size()), QStringLiteral("?"));
            const QString one = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
            QStringList all;
            for (int r = 0; r < rows; ++r)
                all << one;
            return head + all.join(QLatin1Char(','));
        }
        // Here the marks stand in the block's parameter list, and the body holds one INSERT per
        // row that reads them by name. Row 1, column 0 with length 4 is declared as "V1_0
        // VARCHAR(4) = ?" and used as ":V1_0"; row and column together keep the names unique.
        QStringList inputs, body;
        for (int r = 0; r < rows; ++r) {
            QStringList vars;
            for (std::size_t c = 0; c < m_columns.size(); ++c) {
                const QString var = QStringLiteral("V%1_%2").arg(r).arg(c);
                inputs << QStringLiteral("%1 VARCHAR(%2) = ?").arg(var).arg(m_columns[c].second);
                vars << QLatin1Char(':') + var;
            }
            body << head + QLatin1Char('(') + vars.join(QLatin1Char(',')) + QStringLiteral(");");
        }
        return QStringLiteral("EXECUTE BLOCK (%1) AS BEGIN %2 END")
            .arg(inputs.join(QLatin1Char(',')), body.join(QLatin1Char(' ')));
    }

    QSqlDatabase& m_db;
    QString m_table;
    std::vector<std::pair<QString, int>> m_columns;
    int m_rowsPerBatch;
    std::vector<std::vector<QVariant>> m_pending;
    std::map<int, std::unique_ptr<QSqlQuery>> m_prepared; // by rows per statement
};

// Clients on SQLite straight through the engine's own statement API, on the connection's handle
// and so inside its open transaction: a million rows through the generic driver cost several
// times more in per-value conversions than the engine spends storing them.
void insertClientsSqlite(QSqlDatabase& db, int clients, quint32 seed) {
    // The handle arrives as a QVariant. Its type name is compared before the cast, so another
    // driver's handle is never read as a sqlite3 pointer.
    const QVariant handle = db.driver()->handle();
    sqlite3* h = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                     ? *static_cast<sqlite3* const*>(handle.constData())
                     : nullptr;
    if (!h) throw EDatabaseError(QStringLiteral("A conexão não é uma conexão SQLite."));
    sqlite3_stmt* stmt = nullptr;
    // Takes the message before finalizing, since later calls on the connection may replace it. It
    // always throws, and the code after each call relies on that. Finalizing a null statement, as
    // after a failed prepare, does nothing.
    auto fail = [&] {
        const QString message = QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_finalize(stmt);
        throw EDatabaseError(QStringLiteral("CLIENTE: %1").arg(message));
    };
    // A cache that holds the whole inscription index keeps its random inserts off the disk.
    sqlite3_exec(h, "PRAGMA cache_size=-262144", nullptr, nullptr, nullptr);
    if (sqlite3_prepare_v2(
            h,
            "INSERT INTO CLIENTE (CDCLIENTE, IDTPIJURCLIE, NRINSJURCLIE, NMRAZSOCCLIE) VALUES (?, ?, ?, ?)",
            -1, &stmt, nullptr) != SQLITE_OK)
        fail();
    for (int n = 1; n <= clients; ++n) {
        const Client c = ClientOf(n, seed);
        // The UTF-8 copies are named because the binds need their pointers and their sizes in
        // bytes: "João" has four characters but five bytes.
        const QByteArray code = c.code.toUtf8(), kind = c.kind.toUtf8(), ins = c.inscription.toUtf8(),
                         name = c.name.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text. The arrays die at the end of each turn,
        // while bindings survive sqlite3_reset.
        sqlite3_bind_text(stmt, 1, code.constData(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, kind.constData(), static_cast<int>(kind.size()), SQLITE_TRANSIENT);
        if (c.nullInscription)
            sqlite3_bind_null(stmt, 3);
        else
            sqlite3_bind_text(stmt, 3, ins.constData(), static_cast<int>(ins.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 4, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        // An INSERT that returns no rows reports success as SQLITE_DONE, so any other code is a
        // failure.
        if (sqlite3_step(stmt) != SQLITE_DONE) fail();
        // A statement that has been stepped must be reset before new values can be bound to it.
        // The old bindings stay, but the next turn overwrites all four.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    // The cache size belongs to the connection, which lives on after this function; a negative
    // value counts KiB, so this leaves about 2 MB.
    sqlite3_exec(h, "PRAGMA cache_size=-2000", nullptr, nullptr, nullptr);
}

} // namespace

// A pure function of its two arguments, so SeedDemo can call it again for the associations and get
// the same client. The general values are drawn first, then a few low numbers are overridden to
// give fixed special cases.
Client ClientOf(int number, quint32 seed) {
    // The seed fills the upper 32 bits and the client number the lower ones, so two different
    // pairs of seed and positive number never share a hash.
    const quint64 h = mix((static_cast<quint64>(seed) << 32) ^ static_cast<quint64>(number));
    // Depends on the seed alone: it shifts the inscriptions of all clients by the same amount,
    // which keeps the mappings below one-to-one.
    const quint64 s = mix(seed);
    Client c;
    c.code = QString::number(number).rightJustified(10, QLatin1Char('0'));
    // Client 1 is always a company and client 3 always a person, whatever the seed. For the others
    // a last decimal digit of 0, 1 or 2 in the hash means a company, about three in ten.
    const bool company = number == 1 ? true : number == 3 ? false : (h % 10) < 3;
    c.kind = company ? QStringLiteral("J") : QStringLiteral("F");
    if (company) {
        // An affine map with a multiplier prime to 10 is a bijection: no two clients share a root.
        quint64 root = (static_cast<quint64>(number) * 43046721ull + s % 100000000ull) % 100000000ull;
        c.inscription = cnpjOf(root);
        c.name = QStringLiteral("%1 %2 %3")
                     .arg(QString::fromUtf8(kCompanyKinds[(h >> 8) % kCompanyKinds.size()]),
                          QString::fromUtf8(kSurnames[(h >> 16) % kSurnames.size()]),
                          QString::fromUtf8(kCompanySuffixes[(h >> 24) % kCompanySuffixes.size()]));
    } else {
        // The same kind of mapping over nine digits. With a shift of 7, client 3 gives 1162261467
        // + 7, cut to 162261474. For a million clients the product stays near 3.9e14, far from
        // overflowing 64 bits.
        quint64 base = (static_cast<quint64>(number) * 387420489ull + s % 1000000000ull) % 1000000000ull;
        c.inscription = cpfOf(base);
        // Steps past numbers made of one repeated digit and past the shared inscription, which is
        // kept for the clients set below. Base 111111111 completes to eleven ones, so 111111112 is
        // tried next; the modulo wraps the base after 999999999.
        while (allSame(c.inscription) || c.inscription == QLatin1String(SharedInscription))
            c.inscription = cpfOf(base = (base + 1) % 1000000000ull);
        // Each part reads the hash from a different shift so that the choices vary separately. If
        // h >> 8 is 50, then 50 % 24 = 2 picks "Maria". The two surnames may coincide.
        c.name = QStringLiteral("%1 %2 %3")
                     .arg(QString::fromUtf8(kFirstNames[(h >> 8) % kFirstNames.size()]),
                          QString::fromUtf8(kSurnames[(h >> 16) % kSurnames.size()]),
                          QString::fromUtf8(kSurnames[(h >> 24) % kSurnames.size()]));
    }
    // Three clients share one inscription whatever the seed, giving fixed duplicates. These
    // overrides replace the kind and inscription but leave the code and name as drawn.
    if (number == 2 || number == 5 || number == 9) {
        c.kind = QStringLiteral("F");
        c.inscription = QLatin1String(SharedInscription);
    } else if (number == 4) {
        c.kind = QStringLiteral("F");
        c.inscription.clear();
        // Both insert paths test this flag to write NULL, which keeps client 4 distinct from
        // client 6, whose inscription is an empty text.
        c.nullInscription = true;
    } else if (number == 6) {
        c.kind = QStringLiteral("J");
        c.inscription = QString::fromLatin1(""); // empty, not null
    }
    return c;
}

} // namespace demo

void SeedDemo(QSqlDatabase& db, int clients, quint32 seed) {
    using namespace demo;
    // The lower limit guarantees that the special clients 1 to 6 and 9 exist. Both checks run
    // before the transaction is entered.
    if (clients < 10 || clients > 1000000)
        throw EDatabaseError(
            QStringLiteral("Número de clientes fora do intervalo 10..1000000: %1.").arg(clients));
    if (!db.isValid() || !db.isOpen())
        throw EDatabaseError(QStringLiteral("O banco de dados não está aberto."));
    // All the inserts run inside this one call, and a failed insert leaves the lambda as an
    // exception.
    detail::InTransaction(db, [&] {
        BatchInsert filial(
            db, QStringLiteral("FILIAL"),
            {{"CDFILIAL", 4}, {"NMFILIAL", 30}, {"IDCNTRRESC", 1}, {"IDFILCENTZUL", 1}, {"CDFILCENTZUL", 4}},
            20);
        for (const Branch& b : kBranches)
            filial.Add({text(b.code), text(b.name), text(b.cntrResc), text(b.central), text(b.centralOf)});
        // Needed because nine branches never fill a batch of twenty. Flushing before the next
        // table starts also keeps the insert order: branches, menus, services, offerings, clients,
        // associations.
        filial.Flush();

        BatchInsert menus(db, QStringLiteral("TIPOCARD"), {{"CDTIPOCARD", 10}, {"NMTIPOCARD", 100}}, 20);
        for (const Pair& m : kMenus)
            menus.Add({text(m.code), m.name ? text(m.name) : text(kLongMenuName)});
        menus.Flush();

        BatchInsert services(db, QStringLiteral("SERVFILI"),
                             {{"CDFILIAL", 4}, {"CDSERVFILI", 5}, {"NMSERVICO", 40}}, 20);
        for (const Service& s : kBranchServices) {
            // The name is looked up by code in kServices; a code absent from that table would be
            // stored with a NULL name.
            const char* name = nullptr;
            for (const Pair& p : kServices)
                if (qstrcmp(p.code, s.service) == 0) name = p.name;
            services.Add({text(s.branch), text(s.service), text(name)});
        }
        services.Flush();

        BatchInsert offerings(db, QStringLiteral("TIPOCARDSERV"),
                              {{"CDFILIAL", 4}, {"CDTIPOCARD", 10}, {"CDSERVFILI", 5}, {"CDTIPOSERV", 17}},
                              20);
        // CDTIPOSERV joins the two codes, as in "ALMOCO-S01". Codes that fill their columns give
        // 10 + 1 + 5 = 16 characters, which fits the declared 17. The central is not stored here;
        // it serves the associations further down.
        for (const Offering& o : kOfferings)
            offerings.Add(
                {text(o.branch), text(o.menu), text(o.service),
                 text(QString::fromLatin1(o.menu) + QLatin1Char('-') + QString::fromLatin1(o.service))});
        offerings.Flush();

        if (!isFirebird(db)) {
            insertClientsSqlite(db, clients, seed);
        } else {
            BatchInsert cliente(
                db, QStringLiteral("CLIENTE"),
                {{"CDCLIENTE", 21}, {"IDTPIJURCLIE", 1}, {"NRINSJURCLIE", 20}, {"NMRAZSOCCLIE", 50}}, 100);
            for (int n = 1; n <= clients; ++n) {
                const Client c = ClientOf(n, seed);
                cliente.Add(
                    {text(c.code), text(c.kind),
                     c.nullInscription ? QVariant(QMetaType::fromType<QString>()) : QVariant(c.inscription),
                     text(c.name)});
            }
            cliente.Flush();
        }

        // Only offerings of branches that have a central can hold associations.
        std::vector<const Offering*> associable;
        for (const Offering& o : kOfferings)
            if (o.central) associable.push_back(&o);
        BatchInsert clieServ(
            db, QStringLiteral("CLIESERV"),
            {{"CDFILCENTZUL", 4}, {"CDFILIAL", 4}, {"CDTIPOCARD", 10}, {"CDSERVFILI", 5}, {"CDCLIENTE", 21}},
            50);
        const int k = static_cast<int>(associable.size());
        for (int n = 1; n <= std::min(clients, AssociatedClients); ++n) {
            const QString code = ClientOf(n, seed).code;
            // Deals the offerings out in turn: with the nine that have a central, client 1 gets
            // index 0, client 9 index 8 and client 10 index 0 again.
            std::vector<int> which{(n - 1) % k};
            // Every fifth client gets a second offering three places further on: client 5 has
            // index 4 (JANTAR in 0003) and index 7 (DIETA in 0006). The comparison prevents a
            // duplicate row if the list shrinks to one or three entries, where both indexes would
            // coincide.
            if (n % 5 == 0 && (n + 2) % k != which.front()) which.push_back((n + 2) % k);
            for (int i : which) {
                const Offering& o = *associable[static_cast<std::size_t>(i)];
                clieServ.Add({text(o.central), text(o.branch), text(o.menu), text(o.service), text(code)});
            }
        }
        // Must stay inside the lambda so that the last partial batch is sent within the same
        // transaction call.
        clieServ.Flush();
    });
}

} // namespace zul::schema
