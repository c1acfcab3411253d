/*
 * Answers the calls that list a central's card/service offerings and the clients associated with
 * them, and that insert or delete those associations. The constructor builds a table of method
 * names, parameters and handlers, where a handler reads its arguments by position. Reads bind the
 * codes, run one query and turn its rows into a packet, matching columns by name. Writes run in
 * one transaction and throw on the first row or key they cannot accept, so a call is stored whole
 * or not at all. Incoming change packets pass a shape check first and then a check per row, which
 * relies on the column indexes the shape check found.
 */
#include "rdmClienteServ.h"

#include "Sql.h"
#include "Transaction.h"
#include "domain/Records.h"
#include "domain/Widths.h"
#include "platform/data/DataSetState.h"
#include "platform/net/Message.h"
#include "platform/text/TextRoutines.h"

#include <QSqlRecord>
#include <set>

namespace zul::server {
namespace {

// These widths feed both the parameter specs below and kKeyWidths, so a code sent as an argument
// and the same code inside a change packet are held to one limit.
constexpr int kCentralWidth = domain::width::CDFILCENTZUL;
constexpr int kBranchWidth = domain::width::CDFILIAL;
constexpr int kCardWidth = domain::width::CDTIPOCARD;
constexpr int kServiceWidth = domain::width::CDSERVFILI;
constexpr int kClientWidth = domain::width::CDCLIENTE;
constexpr int kSelectionListWidth = domain::width::SelectionList;
// Rows handled between two deadline checks, in the reads and in setClieServ. A read of 600 rows
// checks before rows 0, 256 and 512, and once more at the end.
constexpr int kDeadlineCheckRows = 256;

const ParamSpec kCentral{QStringLiteral("central, CDFILCENTZUL"), ParamType::Code, kCentralWidth};
const ParamSpec kBranch{QStringLiteral("filial, CDFILIAL"), ParamType::Code, kBranchWidth};
const ParamSpec kCard{QStringLiteral("tipo de cardápio, CDTIPOCARD"), ParamType::Code, kCardWidth};
const ParamSpec kService{QStringLiteral("serviço, CDSERVFILI"), ParamType::Code, kServiceWidth};
const ParamSpec kClient{QStringLiteral("cliente, CDCLIENTE"), ParamType::Code, kClientWidth};

// Callers append to this text, so it ends in the WHERE clause with one placeholder, the central,
// which must be bound first. Packet columns are found by these column names, so renaming or
// aliasing one leaves its field null. The joins are inner: an offering without its TIPOCARD or
// SERVFILI row is not listed. SERVFILI is matched on branch and code together, because a code
// alone could match rows of several branches.
const char* const kOfferingsSql =
    "SELECT TS.CDTIPOSERV, F.CDFILCENTZUL, TS.CDTIPOCARD, T.NMTIPOCARD, TS.CDFILIAL, TS.CDSERVFILI, "
    "S.NMSERVICO "
    "FROM FILIAL F "
    "JOIN TIPOCARDSERV TS ON TS.CDFILIAL = F.CDFILIAL "
    "JOIN TIPOCARD T ON T.CDTIPOCARD = TS.CDTIPOCARD "
    "JOIN SERVFILI S ON S.CDFILIAL = TS.CDFILIAL AND S.CDSERVFILI = TS.CDSERVFILI "
    "WHERE F.CDFILCENTZUL = ?";

// Does not return: the exception leaves the handler, and an open Transaction on the way out is
// rolled back by its destructor.
[[noreturn]] void refuse(const QString& message) {
    throw MethodError(net::Refused, message);
}

// The index is the position in the method's parameter list in the constructor; reordering that
// list means changing the handler's indexes too.
QString arg(const Args& args, std::size_t i) {
    return args[i].toString();
}

bool anyEmpty(std::initializer_list<QString> codes) {
    for (const auto& c : codes)
        if (c.isEmpty()) return true;
    return false;
}

// Reads a query's rows for the given fields, columns bound by name: cell(f, value) takes each
// field's value in turn (null where the query has no such column), endRow(row) follows each row.
// A read honours the call's deadline as a write does. Gives the number of rows.
template <class Cell, class EndRow>
int readRows(const CallContext& ctx, const QString& method, QSqlQuery& q,
             const std::vector<PacketField>& fields, const Cell& cell, const EndRow& endRow) {
    // The query must already have run. Names are resolved once here, so each row costs only
    // lookups by index and the query may list its columns in any order.
    const QSqlRecord rec = q.record();
    std::vector<int> source; // the query column of each field, -1 for none
    source.reserve(fields.size());
    for (const auto& f : fields)
        source.push_back(rec.indexOf(f.name));
    int rows = 0;
    for (;;) {
        // Stands before next(), so row 0 is checked too and even an empty result meets the
        // deadline at least once.
        if (rows % kDeadlineCheckRows == 0) CheckDeadline(ctx, method);
        if (!q.next()) break;
        // A field without a query column still gets a null cell. Every column must grow by one per
        // row, or later values would land in the wrong row; the computed columns depend on this,
        // being null until derive sets them.
        for (int f = 0; f < int(source.size()); ++f)
            cell(f, source[std::size_t(f)] >= 0 ? q.value(source[std::size_t(f)]) : QVariant());
        endRow(rows);
        ++rows;
    }
    // Ends the read now: a statement kept in the thread's cache would otherwise stay active after
    // the call is done with it.
    q.finish();
    CheckDeadline(ctx, method);
    return rows;
}

// Rows of a query into a packet of the given record; derive fills the computed columns of each row.
DataPacket packetOf(const CallContext& ctx, const QString& method, QSqlQuery& q,
                    const std::vector<FieldDef>& record,
                    const std::function<void(DataPacket&, int row)>& derive = {}) {
    // readRows walks this packet's own field list, so the index f given to the cell callback is
    // also the packet's column index.
    DataPacket p(domain::PacketFieldsOf(record));
    // Straight into the packet's columns: thousands of rows cost no per-row temporaries.
    const int rows = readRows(
        ctx, method, q, p.Fields(),
        [&](int f, const QVariant& v) {
            Column& c = p.ColumnAt(f);
            if (v.isNull())
                c.AppendNull();
            else if (IsStringType(c.Type()))
                c.AppendString(v.toString());
            else
                c.Append(v);
        },
        [&](int row) {
            // Runs once all of the row's cells are appended, so derive can read any column of this
            // row and overwrite the null placeholders.
            if (derive) derive(p, row);
        });
    // The cells went straight into the columns, so the packet is told its row count here, after
    // the last row.
    p.SetRowCount(rows);
    return p;
}

// The same, encoded as the rows are read, for lists that may run to thousands of rows: their
// values are never held.
CallResult encodedResult(const CallContext& ctx, const QString& method, QSqlQuery& q,
                         const std::vector<FieldDef>& record) {
    CallResult r;
    // p refers to the encoder inside r, so rows are written directly into the result that is
    // returned.
    PacketEncoder& p = r.encoded.emplace(domain::PacketFieldsOf(record));
    readRows(
        ctx, method, q, p.Fields(),
        [&](int f, const QVariant& v) {
            // A QString is passed by reference to the variant's own data, which saves a copy per
            // cell; the type test must come first, as the cast is valid only for that type. There
            // is no derive step here, so a record with computed columns needs packetOf.
            if (v.isNull())
                p.AppendNull(f);
            else if (v.typeId() == QMetaType::QString)
                p.AppendString(f, *static_cast<const QString*>(v.constData()));
            else
                p.Append(f, v);
        },
        [&](int) { p.EndRow(); });
    return r;
}

// The columns an offering's packet fills itself, resolved by name once, when the module is made.
struct OfferingColumns {
    // Column indexes within the packet; marked is -1 for a record whose mark column is not to be
    // filled.
    int card, service, description, marked;

    static OfferingColumns Of(const std::vector<FieldDef>& record, const QString& recordName, bool marked) {
        const auto fields = domain::PacketFieldsOf(record);
        auto at = [&](const char* name) {
            // Throws when the record lacks the field, so a mismatch shows up when the module is
            // constructed and not in the middle of a call.
            return rdmClienteServ::RequireField(fields, QLatin1String(name), recordName);
        };
        return {at("NMTIPOCARD"), at("NMSERVICO"), at("DSTIPOSERV"), marked ? at("IDMARCADO") : -1};
    }

    // Serves as packetOf's derive step. With card name "Almoço" and service name "Normal" the
    // description becomes "Almoço / Normal". Both names must therefore be columns of the query.
    void operator()(DataPacket& p, int row) const {
        p.ColumnAt(description)
            .Set(row, p.ColumnAt(card).Text(row) + QStringLiteral(" / ") + p.ColumnAt(service).Text(row));
        if (marked >= 0) p.ColumnAt(marked).Set(row, QStringLiteral("N"));
    }
};

// Reads keep their parsed statement per connection thread on SQLite; elsewhere each call prepares its own.
QSqlQuery& statement(CallContext& ctx, std::optional<QSqlQuery>& local, const QString& sql) {
    // The cached statement belongs to the thread and is shared by later calls with the same text,
    // so the caller must finish with it before asking for that text again.
    if (ctx.IsSqlite()) return Cached(ctx.db, sql);
    // The new statement lives in the caller's optional, which must outlast every use of the
    // returned reference.
    return local.emplace(Prepare(ctx.db, sql));
}

CallResult packetResult(DataPacket p) {
    CallResult r;
    r.packet = std::move(p);
    return r;
}

// ---- reads -------------------------------------------------------------------------------

CallResult getTipoCardServ(const OfferingColumns& derived, CallContext& ctx, Args& a) {
    // Without a central the answer is a packet with the usual columns and no rows, and the
    // database is not queried. The other reads treat a missing code the same way.
    const QString central = arg(a, 0);
    if (central.isEmpty())
        return packetResult(DataPacket(domain::PacketFieldsOf(domain::TipoCardServFields())));
    std::optional<QSqlQuery> local;
    QSqlQuery& q = statement(ctx, local,
                             QString::fromLatin1(kOfferingsSql) +
                                 QStringLiteral(" ORDER BY TS.CDFILIAL, TS.CDTIPOSERV"));
    RunOrThrow(q, {central});
    return packetResult(
        packetOf(ctx, QStringLiteral("GetTipoCardServ"), q, domain::TipoCardServFields(), derived));
}

// Goes through encodedResult because one offering may have a long list of clients. The four values
// are bound in the order of the placeholders.
CallResult getCliente(CallContext& ctx, Args& a) {
    const QString central = arg(a, 0), branch = arg(a, 1), card = arg(a, 2), service = arg(a, 3);
    if (anyEmpty({central, branch, card, service}))
        return packetResult(DataPacket(domain::PacketFieldsOf(domain::ClieServFields())));
    std::optional<QSqlQuery> local;
    QSqlQuery& q = statement(
        ctx, local,
        QStringLiteral(
            "SELECT CS.CDFILCENTZUL, CS.CDFILIAL, CS.CDTIPOCARD, CS.CDSERVFILI, CS.CDCLIENTE, "
            "C.NRINSJURCLIE, C.NMRAZSOCCLIE, C.IDTPIJURCLIE "
            "FROM CLIESERV CS JOIN CLIENTE C ON C.CDCLIENTE = CS.CDCLIENTE "
            "WHERE CS.CDFILCENTZUL = ? AND CS.CDFILIAL = ? AND CS.CDTIPOCARD = ? AND CS.CDSERVFILI = ? "
            "ORDER BY CS.CDCLIENTE"));
    RunOrThrow(q, {central, branch, card, service});
    return encodedResult(ctx, QStringLiteral("GetCliente"), q, domain::ClieServFields());
}

// The filter is the whole association key, so the row count is the answer: a row when the
// association exists, none when it does not.
CallResult getValidaClie(CallContext& ctx, Args& a) {
    const QString central = arg(a, 0), branch = arg(a, 1), card = arg(a, 2), service = arg(a, 3),
                  client = arg(a, 4);
    if (anyEmpty({central, branch, card, service, client}))
        return packetResult(DataPacket(domain::PacketFieldsOf(domain::ValidaClieFields())));
    std::optional<QSqlQuery> local;
    QSqlQuery& q = statement(
        ctx, local,
        QStringLiteral("SELECT CDFILCENTZUL, CDFILIAL, CDTIPOCARD, CDSERVFILI, CDCLIENTE FROM CLIESERV "
                       "WHERE CDFILCENTZUL = ? AND CDFILIAL = ? AND CDTIPOCARD = ? AND CDSERVFILI = ? AND "
                       "CDCLIENTE = ?"));
    RunOrThrow(q, {central, branch, card, service, client});
    return packetResult(packetOf(ctx, QStringLiteral("GetValidaClie"), q, domain::ValidaClieFields()));
}

// Narrows the shared query to one branch. The added placeholder follows the central's, hence the
// binding order central, branch. A branch that belongs to another central gives no rows, not an
// error.
CallResult getTipoCardServAux(const OfferingColumns& derived, CallContext& ctx, Args& a) {
    const QString central = arg(a, 0), branch = arg(a, 1);
    if (anyEmpty({central, branch}))
        return packetResult(DataPacket(domain::PacketFieldsOf(domain::TipoCardServAuxFields())));
    std::optional<QSqlQuery> local;
    QSqlQuery& q = statement(ctx, local,
                             QString::fromLatin1(kOfferingsSql) +
                                 QStringLiteral(" AND F.CDFILIAL = ? ORDER BY TS.CDTIPOSERV"));
    RunOrThrow(q, {central, branch});
    return packetResult(
        packetOf(ctx, QStringLiteral("GetTipoCardServAux"), q, domain::TipoCardServAuxFields(), derived));
}

// ---- writes ------------------------------------------------------------------------------

struct AssociationKey {
    // Values() must keep this order: the placeholders of the exists, insert and delete statements
    // follow it, and so do kKeyFields and the keys of a checked row.
    QString central, branch, card, service, client;
    QVariantList Values() const { return {central, branch, card, service, client}; }
    QString Describe() const {
        // All five values go into a single arg call, so a code that itself contains "%1" is not
        // taken for a placeholder.
        return QStringLiteral("cliente %1 em %2/%3/%4/%5").arg(client, central, branch, card, service);
    }
};

// The statements one write needs, prepared once per call.
class AssociationWriter {
public:
    explicit AssociationWriter(QSqlDatabase& db)
        : m_client(Prepare(db, QStringLiteral("SELECT 1 FROM CLIENTE WHERE CDCLIENTE = ?")))
        , m_aggregated(
              Prepare(db, QStringLiteral("SELECT 1 FROM FILIAL WHERE CDFILIAL = ? AND CDFILCENTZUL = ?")))
        , m_offered(Prepare(
              db, QStringLiteral(
                      "SELECT 1 FROM TIPOCARDSERV WHERE CDFILIAL = ? AND CDTIPOCARD = ? AND CDSERVFILI = ?")))
        , m_exists(Prepare(
              db, QStringLiteral(
                      "SELECT 1 FROM CLIESERV WHERE CDFILCENTZUL = ? AND CDFILIAL = ? AND CDTIPOCARD = ? "
                      "AND CDSERVFILI = ? AND CDCLIENTE = ?")))
        , m_insert(Prepare(
              db, QStringLiteral(
                      "INSERT INTO CLIESERV (CDFILCENTZUL, CDFILIAL, CDTIPOCARD, CDSERVFILI, CDCLIENTE) "
                      "VALUES (?, ?, ?, ?, ?)")))
        , m_delete(Prepare(
              db, QStringLiteral(
                      "DELETE FROM CLIESERV WHERE CDFILCENTZUL = ? AND CDFILIAL = ? AND CDTIPOCARD = ? "
                      "AND CDSERVFILI = ? AND CDCLIENTE = ?"))) {}

    bool ClientExists(const QString& client) { return Exists(m_client, {client}); }
    // Takes the branch first, as its statement does, while AssociationKey starts with the central.
    // Both are strings, so swapped arguments compile and simply find nothing.
    bool Aggregated(const QString& branch, const QString& central) {
        return Exists(m_aggregated, {branch, central});
    }
    bool Offered(const AssociationKey& k) { return Exists(m_offered, {k.branch, k.card, k.service}); }
    bool Associated(const AssociationKey& k) { return Exists(m_exists, k.Values()); }
    // The primary key is the last word: a row another session inserted meanwhile makes this fail.
    bool Insert(const AssociationKey& k, QString* error) { return Run(m_insert, k.Values(), error); }
    // Rows deleted, or -1 with the engine's error.
    int Delete(const AssociationKey& k, QString* error) {
        // Zero is not an error at this level: the statement ran and no row had that key.
        // setClieServ turns it into a refusal of its own.
        if (!Run(m_delete, k.Values(), error)) return -1;
        return m_delete.numRowsAffected();
    }

private:
    QSqlQuery m_client, m_aggregated, m_offered, m_exists, m_insert, m_delete;
};

// Parallel to kKeyWidths and in the order of AssociationKey, since setClieServ builds its key from
// positions 0 to 4. A change to one needs the same change in the others.
const char* const kKeyFields[] = {"CDFILCENTZUL", "CDFILIAL", "CDTIPOCARD", "CDSERVFILI", "CDCLIENTE"};
const int kKeyWidths[] = {kCentralWidth, kBranchWidth, kCardWidth, kServiceWidth, kClientWidth};

// Rows count from 0 in the code and from 1 for the user: row 0 is reported as "Linha 1".
QString rowWhere(int row) {
    return QStringLiteral("Alterações não gravadas. Linha %1 do pacote: ").arg(row + 1);
}

// Applies a packet of inserted and deleted associations in packet order, each row seeing the
// effect of those before it. Deleting a key and inserting it again further down therefore works,
// while inserting the same key twice is refused at the second row and undoes the whole packet.
CallResult setClieServ(CallContext& ctx, Args& a) {
    const DataPacket delta = net::PacketOf(a[0]);
    const QString method = QStringLiteral("setClieServ");
    // Checked before the row count and before the transaction: an empty packet of the wrong record
    // is still refused, and a malformed one never takes the write lock.
    const rdmClienteServ::DeltaShape shape = rdmClienteServ::CheckDeltaShape(delta);
    if (delta.RowCount() == 0) return {};

    // Declared before the writer, so when an exception unwinds the call, the writer's statements
    // are destroyed first and the rollback follows.
    Transaction tx(ctx.db, ctx.IsSqlite());
    AssociationWriter w(ctx.db);
    for (int row = 0; row < delta.RowCount(); ++row) {
        if (row % kDeadlineCheckRows == 0) CheckDeadline(ctx, method);
        const QString where = rowWhere(row);
        const rdmClienteServ::DeltaRow checked = rdmClienteServ::CheckDeltaRow(delta, shape, row);
        const QString* values = checked.keys;
        const AssociationKey key{values[0], values[1], values[2], values[3], values[4]};

        QString error;
        // A deletion skips the client, branch and offering checks below, so an association can
        // still be removed after its offering has been withdrawn.
        if (checked.kind == qint64(RowChange::Deleted)) {
            const int n = w.Delete(key, &error);
            if (n < 0)
                throw MethodError(
                    net::Refused,
                    where + QStringLiteral("a exclusão de %1 falhou no banco de dados.").arg(key.Describe()),
                    error);
            // Nothing deleted means the sender worked from an outdated list. The refusal makes it
            // known instead of passing for a success.
            if (n == 0)
                refuse(where + QStringLiteral("%1 não está associado (talvez já excluído por outro usuário).")
                                   .arg(key.Describe()));
            continue;
        }
        if (!w.ClientExists(key.client))
            refuse(where + QStringLiteral("o cliente %1 não está cadastrado.").arg(key.client));
        if (!w.Aggregated(key.branch, key.central))
            refuse(
                where +
                QStringLiteral("a filial %1 não está agregada à central %2.").arg(key.branch, key.central));
        if (!w.Offered(key))
            refuse(where + QStringLiteral("a filial %1 não oferece o tipo de cardápio %2 com o serviço %3.")
                               .arg(key.branch, key.card, key.service));
        // Gives the common duplicate its own message. Where the engine lets another session insert
        // between this test and the insert, the key constraint makes Insert fail and the message
        // below applies.
        if (w.Associated(key)) refuse(where + QStringLiteral("%1 já está cadastrado.").arg(key.Describe()));
        if (!w.Insert(key, &error))
            throw MethodError(
                net::Refused,
                where + QStringLiteral("%1 não pôde ser incluído (talvez incluído agora por outro usuário).")
                            .arg(key.Describe()),
                error);
    }
    // The last check stands right before the commit: a call that has run out of time throws here
    // and is rolled back, so it does not store changes its client may have given up on.
    CheckDeadline(ctx, method);
    tx.Commit();
    return {};
}

// Associates one client with all offerings of a branch, or with those named in the list. Unlike
// the reads, it refuses a missing code instead of answering with nothing.
CallResult cadastroAuto(CallContext& ctx, Args& a) {
    const QString central = arg(a, 0), branch = arg(a, 1), list = arg(a, 3), client = arg(a, 4);
    const bool all = a[2].toBool();
    const QString method = QStringLiteral("CadastroAuto");
    if (central.isEmpty()) refuse(QStringLiteral("Cadastro automático: central não informada."));
    if (branch.isEmpty()) refuse(QStringLiteral("Cadastro automático: filial não informada."));
    if (client.isEmpty()) refuse(QStringLiteral("Cadastro automático: cliente não informado."));
    QStringList wanted;
    if (!all) {
        wanted = rdmClienteServ::ParseSelectionList(list);
        if (wanted.isEmpty())
            refuse(QStringLiteral("Cadastro automático: nenhum tipo de cardápio / serviço na lista."));
    }

    Transaction tx(ctx.db, ctx.IsSqlite());
    AssociationWriter w(ctx.db);
    if (!w.Aggregated(branch, central))
        refuse(QStringLiteral("Cadastro automático: a filial %1 não está agregada à central %2.")
                   .arg(branch, central));
    if (!w.ClientExists(client))
        refuse(QStringLiteral("Cadastro automático: o cliente %1 não está cadastrado.").arg(client));

    struct Offering {
        QString key, card, service;
    };
    // Read completely and finished before the first insert, so no read is open while rows are
    // written. targets points into this vector, so it must not grow once targets is being filled.
    std::vector<Offering> offerings;
    {
        std::optional<QSqlQuery> local;
        QSqlQuery& q = statement(ctx, local,
                                 QStringLiteral("SELECT CDTIPOSERV, CDTIPOCARD, CDSERVFILI FROM TIPOCARDSERV "
                                                "WHERE CDFILIAL = ? ORDER BY CDTIPOSERV"));
        RunOrThrow(q, {branch});
        while (q.next())
            offerings.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
        q.finish();
    }
    std::vector<const Offering*> targets;
    if (all) {
        for (const auto& o : offerings)
            targets.push_back(&o);
    } else {
        for (const QString& k : wanted) {
            // Keys match without regard to case, so "ab" finds the offering "AB". One unknown key
            // refuses the whole call, before anything is inserted.
            const auto it = std::find_if(offerings.begin(), offerings.end(), [&](const Offering& o) {
                return o.key.compare(k, Qt::CaseInsensitive) == 0;
            });
            if (it == offerings.end())
                refuse(
                    QStringLiteral(
                        "Cadastro automático: a filial %1 não oferece o tipo de cardápio / serviço \"%2\".")
                        .arg(branch, k));
            targets.push_back(&*it);
        }
    }

    QStringList registered;
    for (const Offering* o : targets) {
        CheckDeadline(ctx, method);
        const AssociationKey key{central, branch, o->card, o->service, client};
        // An existing association is passed over here, where setClieServ refuses it, so repeating
        // the same call succeeds and returns an empty list.
        if (w.Associated(key)) continue;
        QString error;
        if (!w.Insert(key, &error))
            throw MethodError(net::Refused,
                              QStringLiteral("Cadastro automático: %1 não pôde ser incluído (talvez incluído "
                                             "agora por outro usuário); nada foi gravado.")
                                  .arg(key.Describe()),
                              error);
        // Records the key as the database spells it, which may differ in case from the one in the
        // caller's list.
        registered << o->key;
    }
    CheckDeadline(ctx, method);
    tx.Commit();
    // The list comes back holding the keys this call associated; those already there are left out.
    CallResult r;
    // Index 3 is the list's place among the method's parameters. If "_A_B_" was asked for and B
    // was already associated, "_A_" comes back.
    r.refs[3] = rdmClienteServ::MakeSelectionList(registered);
    return r;
}

} // namespace

// Verifies the columns once per packet and returns their indexes, so the check of each row needs
// no lookup by name.
rdmClienteServ::DeltaShape rdmClienteServ::CheckDeltaShape(const DataPacket& delta) {
    // The association's own columns and the row-change column, nothing else.
    std::set<QString> allowed;
    for (const auto& f : domain::ClieServFields())
        allowed.insert(f.name.toUpper());
    for (const auto& f : delta.Fields()) {
        // The row-change column is not part of the association record, so it is passed over here
        // and looked up separately below.
        if (f.name.compare(QLatin1String(DataPacket::RowChangeColumn), Qt::CaseInsensitive) == 0) continue;
        if (!allowed.count(f.name.toUpper()))
            refuse(QStringLiteral("Alterações não gravadas: o pacote não é de associações de clientes "
                                  "(campo desconhecido %1).")
                       .arg(f.name.left(64)));
    }
    DeltaShape shape;
    shape.change = delta.FieldIndex(QLatin1String(DataPacket::RowChangeColumn));
    // The type matters as well as the presence, since CheckDeltaRow reads this column as a number.
    if (shape.change < 0 || delta.Fields()[std::size_t(shape.change)].type != FieldType::Integer)
        refuse(QStringLiteral(
                   "Alterações não gravadas: o pacote não traz o tipo de alteração de cada linha (%1).")
                   .arg(QLatin1String(DataPacket::RowChangeColumn)));
    // All five key columns must be present as strings, because CheckDeltaRow reads them as text.
    // The record's other columns may be left out.
    for (int k = 0; k < 5; ++k) {
        shape.keys[k] = delta.FieldIndex(QLatin1String(kKeyFields[k]));
        if (shape.keys[k] < 0 || !IsStringType(delta.Fields()[std::size_t(shape.keys[k])].type))
            refuse(QStringLiteral("Alterações não gravadas: o pacote não traz o campo %1 das associações.")
                       .arg(QLatin1String(kKeyFields[k])));
    }
    return shape;
}

// Needs a shape obtained from the same packet: its indexes are used without another test. Throws
// on the first fault, otherwise returns the row's kind and its five key values.
rdmClienteServ::DeltaRow rdmClienteServ::CheckDeltaRow(const DataPacket& delta, const DeltaShape& shape,
                                                       int row) {
    const QString where = rowWhere(row);
    DeltaRow out;
    const QVariant kindValue = delta.Value(row, shape.change);
    out.kind = kindValue.isNull() ? -1 : kindValue.toLongLong();
    // No statement here updates an association, so a change must arrive as a deletion and an
    // insertion.
    if (out.kind == qint64(RowChange::Original) || out.kind == qint64(RowChange::Modified))
        refuse(where + QStringLiteral("alterar uma associação não é permitido; exclua-a e inclua a nova."));
    if (out.kind != qint64(RowChange::Inserted) && out.kind != qint64(RowChange::Deleted))
        refuse(where + QStringLiteral("tipo de alteração desconhecido."));

    for (int k = 0; k < 5; ++k) {
        QString& value = out.keys[k];
        value = delta.ColumnAt(shape.keys[k]).Text(row);
        if (value.isEmpty())
            refuse(where + QStringLiteral("%1 não informado.").arg(QLatin1String(kKeyFields[k])));
        // Tested after emptiness, so each accepted value has from 1 character up to its column's
        // width. The binding would not shorten a longer one.
        if (value.size() > kKeyWidths[k])
            refuse(where + QStringLiteral("%1 tem %2 caracteres; o máximo é %3.")
                               .arg(QLatin1String(kKeyFields[k]))
                               .arg(value.size())
                               .arg(kKeyWidths[k]));
        if (text::FirstNonPrintableSingleByte(value) >= 0)
            refuse(where +
                   QStringLiteral("%1 tem caracteres não permitidos.").arg(QLatin1String(kKeyFields[k])));
    }
    return out;
}

// Turns "_12_7_" into the keys 12 and 7. An empty string means no keys and is not an error;
// anything else must have the full form with both outer underscores.
QStringList rdmClienteServ::ParseSelectionList(const QString& list) {
    if (list.isEmpty()) return {};
    auto malformed = [&](const QString& why) {
        refuse(QStringLiteral("Lista de tipos de cardápio / serviço malformada: %1").arg(why));
    };
    if (list.size() > kSelectionListWidth)
        malformed(QStringLiteral("%1 caracteres; o máximo é %2.").arg(list.size()).arg(kSelectionListWidth));
    // The shortest valid list is one key of one character, such as "_A_". The size test also
    // rejects "_" and "__", which satisfy the other two conditions.
    if (list.size() < 3 || !list.startsWith(QLatin1Char('_')) || !list.endsWith(QLatin1Char('_')))
        malformed(QStringLiteral("deve ser \"_\" seguido de cada chave e \"_\"."));
    // Drops the outer underscores before splitting, as they would give an empty key at each end.
    // An empty key found now comes from a doubled underscore, as in "_A__B_".
    const QStringList keys = list.mid(1, list.size() - 2).split(QLatin1Char('_'));
    QStringList out;
    for (const QString& k : keys) {
        if (k.isEmpty()) malformed(QStringLiteral("chave vazia."));
        // Repeated keys are dropped regardless of case and the first spelling stays: "_a_A_B_"
        // gives a and B. CadastroAuto thus handles each requested key once.
        if (!out.contains(k, Qt::CaseInsensitive)) out << k;
    }
    return out;
}

// The inverse of ParseSelectionList. No keys must give an empty string: joining nothing would
// produce "__", which the parser refuses.
QString rdmClienteServ::MakeSelectionList(const QStringList& keys) {
    if (keys.isEmpty()) return QString();
    return QLatin1Char('_') + keys.join(QLatin1Char('_')) + QLatin1Char('_');
}

// Finds a field by name without regard to case and returns its index; a missing one throws, as the
// caller would otherwise use a column that is not there.
int rdmClienteServ::RequireField(const std::vector<PacketField>& fields, const QString& name,
                                 const QString& record) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    throw Exception(QStringLiteral("O registro %1 não tem o campo %2, que o servidor de aplicação preenche.")
                        .arg(record, name));
}

rdmClienteServ::rdmClienteServ() {
    using namespace std::placeholders;
    // The column indexes are found once here and copied into the bound handlers, so they must come
    // from the same record that the handler builds its packet from.
    const auto offerings =
        OfferingColumns::Of(domain::TipoCardServFields(), QStringLiteral("TipoCardServ"), false);
    const auto pickerOfferings =
        OfferingColumns::Of(domain::TipoCardServAuxFields(), QStringLiteral("TipoCardServAux"), true);
    // The order of the specs is the order in which the handlers index their arguments. In
    // CadastroAuto the list is at position 3, where the handler both reads it and writes the
    // reply.
    m_methods = {
        {QStringLiteral("GetTipoCardServ"), {kCentral}, std::bind(getTipoCardServ, offerings, _1, _2)},
        {QStringLiteral("GetCliente"), {kCentral, kBranch, kCard, kService}, getCliente},
        {QStringLiteral("GetValidaClie"), {kCentral, kBranch, kCard, kService, kClient}, getValidaClie},
        {QStringLiteral("setClieServ"), {{QStringLiteral("delta"), ParamType::Packet, 0}}, setClieServ},
        {QStringLiteral("GetTipoCardServAux"),
         {kCentral, kBranch},
         std::bind(getTipoCardServAux, pickerOfferings, _1, _2)},
        {QStringLiteral("CadastroAuto"),
         {kCentral,
          kBranch,
          {QStringLiteral("todos"), ParamType::Boolean, 0},
          {QStringLiteral("lista, SelectionList"), ParamType::Text, kSelectionListWidth, true},
          kClient},
         cadastroAuto},
    };
}

} // namespace zul::server
