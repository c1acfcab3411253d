/*
 * Builds the whole environment for a screen test and records what happens in m_trace. The
 * constructor prepares the database and the server, StartHost adds the host, and Open loads the
 * screen, which the lookups, clicks and Watch need to be present. Observers and dataset handlers
 * append to the trace in the order things happen, and TakeTrace hands it over and empties it.
 * Setup problems such as a failed query end the run through qFatal instead of returning an error.
 */
#include "ScreenHarness.h"

#include "HostSettings.h"
#include "MainWindow.h"
#include "Schema.h"
#include "platform/data/DataPacket.h"
#include "platform/db/Connection.h"
#include "platform/net/TNetConnection.h"
#include "platform/session/Session.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/TButtonFlat.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {
// Numbers the connections: Qt keeps them by name for the whole process, so two harnesses must not
// share one.
int g_harnesses = 0;
}

// Anything but a packet becomes its plain text. In a packet, each row gives a change sign and its
// five key columns, so one inserted row with the keys 1 to 5 reads "delta[+1/2/3/4/5]". A question
// mark stands for a change that is neither an insert nor a delete.
QString TraceArgument(const QVariant& value) {
    if (!value.canConvert<zul::DataPacket>() || value.typeId() == QMetaType::QString) return value.toString();
    const auto packet = value.value<zul::DataPacket>();
    const int kind = packet.FieldIndex(QLatin1String(zul::DataPacket::RowChangeColumn));
    QStringList rows;
    for (int row = 0; row < packet.RowCount(); ++row) {
        const int change = kind >= 0 ? packet.Value(row, kind).toInt() : 0;
        QString text = change == int(zul::RowChange::Inserted)  ? QStringLiteral("+")
                       : change == int(zul::RowChange::Deleted) ? QStringLiteral("-")
                                                                : QStringLiteral("?");
        QStringList key;
        for (const char* name : {"CDFILCENTZUL", "CDFILIAL", "CDTIPOCARD", "CDSERVFILI", "CDCLIENTE"})
            key << packet.Value(row, packet.FieldIndex(QLatin1String(name))).toString();
        rows << text + key.join(u'/');
    }
    return QStringLiteral("delta[%1]").arg(rows.join(u' '));
}

ScreenHarness::ScreenHarness(zul::schema::ScratchDatabase::Engine engine, int clients)
    : m_connection(QStringLiteral("harness%1").arg(++g_harnesses)) {
    m_db = std::make_unique<zul::schema::ScratchDatabase>(engine, QStringLiteral("screen"));
    {
        QSqlDatabase db = zul::db::OpenDatabase(m_db->Settings(), m_connection);
        zul::schema::SeedDemo(db, clients);
    }
    // Started after seeding, so the server finds the demo rows from its first query.
    m_server = std::make_unique<ServerProcess>(m_db->Settings());
}

// Both observers are set through static functions and capture this, so they must be cleared before
// the harness goes away. A call is recorded as its method with the arguments joined by commas,
// such as "Name(1,x)".
void ScreenHarness::ObserveCalls() {
    zul::TNetConnection::SetCallObserver(
        [this](const zul::TNetConnection&, const QString& method, const QVariantList& args) {
            QStringList texts;
            for (const QVariant& a : args)
                texts << TraceArgument(a);
            m_trace << QStringLiteral("%1(%2)").arg(method, texts.join(u','));
        });
    zul::ui::BusyIndicator::SetObserver([this](bool visible, int kind, const QString& text) {
        // The kind's own text is left out; a text of the screen's is shown.
        const bool own = text.isEmpty() || text == zul::ui::ShowAviText(kind);
        m_trace << (visible ? QStringLiteral("busy %1%2").arg(kind).arg(own ? QString() : u' ' + text)
                            : QStringLiteral("idle"));
    });
}

// The host goes first, while its server and database still exist. The harness's connection is
// closed before m_db, which is declared first and therefore destroyed last.
ScreenHarness::~ScreenHarness() {
    StopHost();
    zul::TNetConnection::SetCallObserver({});
    zul::ui::BusyIndicator::SetObserver({});
    m_server.reset();
    zul::db::CloseDatabase(m_connection);
}

QSqlDatabase ScreenHarness::Db() const {
    return QSqlDatabase::database(m_connection);
}

void ScreenHarness::StartHost(const QString& branch, int serverPort) {
    // Lets a test start the host again, for example for another branch, without stopping it first.
    StopHost();
    // Created before the host and, in StopHost, destroyed after it, so the dialogs outlive the
    // host that may use them.
    m_dialogs = std::make_unique<zul::ui::ScriptedDialogs>();
    const QStringList args{"--database",    m_db->Settings().database,
                           "--db-driver",   m_db->Settings().driver,
                           "--branch",      branch,
                           "--server-port", QString::number(serverPort < 0 ? m_server->Port() : serverPort),
                           "--module-dir",  ZUL_BIN_DIR};
    QStringList all = args;
    if (!m_db->Settings().user.isEmpty()) all << "--db-user" << m_db->Settings().user;
    if (!m_db->Settings().passwordFile.isEmpty())
        all << "--db-password-file" << m_db->Settings().passwordFile;
    m_host = std::make_unique<zul::host::Host>(zul::host::HostSettings::FromArguments(all));
    m_host->Start();
    m_host->PublishSession();
    m_host->Window().resize(1100, 720);
    m_host->Window().show();
    m_host->Window().activateWindow();
    // Only a warning: the test goes on, but checks that depend on keyboard focus may then fail.
    if (!QTest::qWaitForWindowActive(&m_host->Window())) qWarning("host window not active");
    ObserveCalls();
    // Drops whatever was recorded during the start, so a test's trace begins with its own actions.
    m_trace.clear();
}

void ScreenHarness::StopHost() {
    if (!m_host) return;
    m_host.reset();
    // Runs the deletions the host left pending while the scripted dialogs still exist.
    Settle();
    // The session is one instance for the process; without the reset its state would carry over
    // into the next host.
    zul::session::Session::Instance().Reset();
    m_dialogs.reset();
}

QWidget* ScreenHarness::Open() {
    m_host->OpenModule(QStringLiteral("ZUL02400"));
    QApplication::processEvents();
    return Screen();
}

QWidget* ScreenHarness::Screen() const {
    if (!m_host) return nullptr;
    // A hidden sub-window does not count, so a screen that has been closed but not yet deleted is
    // not found.
    for (QMdiSubWindow* w : m_host->Window().MdiArea()->subWindowList())
        if (w->widget() && w->widget()->objectName() == QLatin1String("frmClienteServ") && w->isVisible())
            return w->widget();
    return nullptr;
}

void ScreenHarness::CloseScreen() {
    // Inside the MDI area window() is the host's window, so the close goes to the parent, the
    // sub-window holding the screen.
    if (QWidget* screen = Screen())
        screen->window() == screen ? screen->close() : screen->parentWidget()->close();
    Settle();
}

void ScreenHarness::Settle() {
    QApplication::processEvents();
    // processEvents alone does not reliably carry out deleteLater, so those events are sent
    // explicitly; the last pass handles what the destructors posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

void ScreenHarness::Focus(QWidget* widget) {
    widget->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
}

bool ScreenHarness::Click(const QString& button) {
    // Find ends the run when the button is missing, so false can only mean a disabled button.
    auto* b = Find<zul::ui::TButtonFlat>(button);
    if (!b->isEnabled()) return false;
    b->click();
    QApplication::processEvents();
    return true;
}

QString ScreenHarness::Commands() const {
    static const char* names[] = {"Incluir",   "Alterar",   "Excluir",  "Procurar",
                                  "Verificar", "Confirmar", "Cancelar", "Automatico"};
    QStringList parts;
    for (const char* name : names) {
        const auto* button = Find<zul::ui::TButtonFlat>(QStringLiteral("sbt") + QLatin1String(name));
        const auto* item = Find<QAction>(QStringLiteral("mnu") + QLatin1String(name));
        // The state shown is the menu item's; a button that disagrees is marked, as in
        // "alterar:off(button differs)".
        QString part = QString::fromLatin1(name).toLower() + (item->isEnabled() ? ":on" : ":off");
        if (button->isEnabled() != item->isEnabled()) part += QStringLiteral("(button differs)");
        parts << part;
    }
    return parts.join(u' ');
}

QStringList ScreenHarness::TakeTrace() {
    QStringList t = m_trace;
    m_trace.clear();
    return t;
}

// Call it after Open, and again for a newly opened screen, since the handlers belong to that
// screen's datasets. A second call on the same screen wraps the wrapper and records each scroll
// twice.
void ScreenHarness::Watch() {
    auto wrapScroll = [this](zul::DataSet* ds) {
        auto original = ds->AfterScroll;
        ds->AfterScroll = [this, original, name = ds->objectName()](zul::DataSet& d) {
            // Recorded before the screen's handler runs, so the server calls that handler makes
            // follow the scroll entry that caused them.
            m_trace << QStringLiteral("scroll %1").arg(name);
            if (original) original(d);
        };
    };
    wrapScroll(Query(QStringLiteral("qryFiliaisAgre")));
    wrapScroll(Cds(QStringLiteral("cdsTipoCardServ")));
    for (zul::DataSet* ds : std::initializer_list<zul::DataSet*>{Query(QStringLiteral("qryFiliaisAgre")),
                                                                 Cds(QStringLiteral("cdsTipoCardServ")),
                                                                 Cds(QStringLiteral("cdsClieServ"))}) {
        ds->AfterOpen = [this, name = ds->objectName()](zul::DataSet&) {
            m_trace << QStringLiteral("open %1").arg(name);
        };
        ds->AfterClose = [this, name = ds->objectName()](zul::DataSet&) {
            m_trace << QStringLiteral("close %1").arg(name);
        };
    }
}

int ScreenHarness::Associations(const QString& central, const QString& branch, const QString& card,
                                const QString& service, const QString& client) const {
    // The constant condition lets every filter be added with AND. With only branch and card given,
    // the text ends in "AND CDFILIAL = ? AND CDTIPOCARD = ?" and two values are bound in that
    // order. The columns and values lists must keep the same order.
    QString sql = QStringLiteral("SELECT COUNT(*) FROM CLIESERV WHERE 1 = 1");
    const QStringList columns{"CDFILCENTZUL", "CDFILIAL", "CDTIPOCARD", "CDSERVFILI", "CDCLIENTE"};
    const QStringList values{central, branch, card, service, client};
    QVariantList binds;
    for (int i = 0; i < columns.size(); ++i)
        if (!values[i].isEmpty()) {
            sql += QStringLiteral(" AND %1 = ?").arg(columns[i]);
            binds << values[i];
        }
    QSqlQuery q(Db());
    q.prepare(sql);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec() || !q.next()) qFatal("count failed: %s", qPrintable(q.lastError().text()));
    return q.value(0).toInt();
}

QString ScreenHarness::FreeClient(const QString& branch, const QString& card, const QString& service,
                                  int skip) const {
    QSqlQuery q(Db());
    // Where clients share an inscription, only the lowest code qualifies: if 5 and 9 share one, 9
    // is never returned, even when 5 already has the association.
    q.prepare(QStringLiteral(
        "SELECT C.CDCLIENTE FROM CLIENTE C WHERE C.NRINSJURCLIE IS NOT NULL AND "
        "C.NRINSJURCLIE <> '' AND NOT EXISTS (SELECT 1 FROM CLIESERV S WHERE "
        "S.CDCLIENTE = C.CDCLIENTE AND S.CDFILIAL = ? AND S.CDTIPOCARD = ? AND "
        "S.CDSERVFILI = ?) AND NOT EXISTS (SELECT 1 FROM CLIENTE D WHERE "
        "D.NRINSJURCLIE = C.NRINSJURCLIE AND D.CDCLIENTE < C.CDCLIENTE) ORDER BY C.CDCLIENTE"));
    q.addBindValue(branch);
    q.addBindValue(card);
    q.addBindValue(service);
    if (!q.exec()) qFatal("free client: %s", qPrintable(q.lastError().text()));
    // Returns the row at index skip, so 0 gives the first client and 1 the second; running out of
    // rows ends the run.
    for (int i = 0; q.next(); ++i)
        if (i == skip) return q.value(0).toString();
    qFatal("no free client");
}

QString ScreenHarness::InscriptionOf(const QString& client) const {
    QSqlQuery q(Db());
    q.prepare(QStringLiteral("SELECT NRINSJURCLIE FROM CLIENTE WHERE CDCLIENTE = ?"));
    q.addBindValue(client);
    if (!q.exec() || !q.next()) qFatal("no client %s", qPrintable(client));
    return q.value(0).toString();
}

void ScreenHarness::RestartServer() {
    // Ends the old process before the new one is created; the assignment alone would start the new
    // one while the old still ran.
    m_server.reset();
    m_server = std::make_unique<ServerProcess>(m_db->Settings());
    auto& session = zul::session::Session::Instance();
    session.SetServer(session.ServerHost(), m_server->Port());
}
