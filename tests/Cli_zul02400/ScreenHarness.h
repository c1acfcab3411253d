#pragma once
// Runs the clients-per-service screen as a user meets it: a real host (window, loader, session)
// on a seeded scratch database, a real application server process, the module loaded from the
// build folder and opened through IniProc. Records what the screen does as one trace: server
// calls with their arguments, the busy animation and the dataset events of interest.

#include "Host.h"
#include "ScratchDatabase.h"
#include "ScriptedDialogs.h"
#include "ServerProcess.h"
#include "platform/data/ClientDataSet.h"
#include "platform/db/TADOIBQuery.h"
#include "platform/ui/TDBGrid.h"

#include <QAction>
#include <QPointer>
#include <QSqlDatabase>
#include <QStringList>
#include <QWidget>
#include <memory>

class ScreenHarness {
public:
    // Creates and seeds the database and starts a server on it.
    ScreenHarness(zul::schema::ScratchDatabase::Engine engine, int clients);
    ~ScreenHarness();

    // Starts the host for the branch (the window shown and active) without opening the screen.
    void StartHost(const QString& branch, int serverPort = -1);
    void StopHost();
    // Opens the screen through the host's loader (IniProc); null when it did not open.
    QWidget* Open();
    QWidget* Screen() const;
    void CloseScreen();

    template <class T> T* Find(const QString& name) const {
        T* found = Screen() ? Screen()->findChild<T*>(name) : nullptr;
        if (!found) qFatal("component %s not found", qPrintable(name));
        return found;
    }
    zul::ui::TDBGrid* Grid(const QString& name) const { return Find<zul::ui::TDBGrid>(name); }
    zul::ClientDataSet* Cds(const QString& name) const { return Find<zul::ClientDataSet>(name); }
    zul::TADOIBQuery* Query(const QString& name) const { return Find<zul::TADOIBQuery>(name); }

    // Puts the focus on a control of the screen (the way a click or Tab would).
    void Focus(QWidget* widget);
    // Clicks a command's toolbar button; false (and nothing done) when it is disabled.
    [[nodiscard]] bool Click(const QString& button);
    // The eight commands as "name:on|off", checking that menu item and button agree.
    QString Commands() const;

    // Trace: server calls, the busy animation and, once Watch ran, dataset events.
    QStringList& Trace() { return m_trace; }
    QStringList TakeTrace();
    // Adds dataset events of the cascade to the trace (after-scroll of the two lists, open and
    // close of the three datasets), keeping the screen's own handlers.
    void Watch();

    // Associations on the server's database for one key part (all when empty).
    int Associations(const QString& central = {}, const QString& branch = {}, const QString& card = {},
                     const QString& service = {}, const QString& client = {}) const;
    // A client of the seed with an inscription and no association with the given offering.
    QString FreeClient(const QString& branch, const QString& card, const QString& service,
                       int skip = 0) const;
    QString InscriptionOf(const QString& client) const;

    ServerProcess& Server() { return *m_server; }
    void RestartServer(); // a new process on the same database; the session is told its port
    zul::schema::ScratchDatabase& Database() { return *m_db; }
    zul::ui::ScriptedDialogs& Dialogs() { return *m_dialogs; }
    zul::host::Host* HostApp() { return m_host.get(); }

    // Lets deferred deletes and posted events run.
    static void Settle();

    // The harness's own connection to the database the server uses.
    QSqlDatabase Db() const;
    // Puts the trace's call observer back (a test may replace it).
    void ObserveCalls();

private:
    std::unique_ptr<zul::schema::ScratchDatabase> m_db;
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<zul::host::Host> m_host;
    std::unique_ptr<zul::ui::ScriptedDialogs> m_dialogs;
    QStringList m_trace;
    QString m_connection;
};

// The text of a call's arguments in a trace: strings as they are, a delta as its rows.
QString TraceArgument(const QVariant& value);

// Clicks a command button of the harness h (or another), failing the test when it is disabled.
#define CLICK_ON(harness, button) QVERIFY2((harness).Click(QStringLiteral(button)), button " is disabled")
#define CLICK(button) CLICK_ON(*h, button)
// Compares two traces, printing both whole when they differ.
#define COMPARE_TRACE(actual, expected)                                                                      \
    do {                                                                                                     \
        const QStringList a_ = (actual), e_ = (expected);                                                    \
        QVERIFY2(                                                                                            \
            a_ == e_,                                                                                        \
            qPrintable(QStringLiteral("\n actual:   %1\n expected: %2").arg(a_.join(u'|'), e_.join(u'|')))); \
    } while (false)
