#pragma once
// Shared set-up of the picker tests: menu types/services as the registration dialog holds them
// (a client dataset of TipoCardServAux rows, or the same rows through a query on SQLite), the
// scripted dialogs, and a runner that drives the modal picker from a script.

#include "Cli_zul02402/ChosenKeyList.h"
#include "Cli_zul02402/Cli_zul02402.h"
#include "Cli_zul02402/TfrmPesqServico.h"
#include "ScriptedDialogs.h"
#include "domain/Records.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/db/Connection.h"
#include "platform/db/TADOIBQuery.h"
#include "platform/ui/TListBox.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>
#include <functional>
#include <memory>

namespace pickertest {

inline const QString KeyField = QStringLiteral("CDTIPOSERV");
inline const QString Title = QStringLiteral("Tipo de Cardápio / Serviço");

// One menu type/service: its key, menu type and service; its description is "type / service".
struct Row {
    QString key;
    QString tipo;
    QString servico;
    QString mark = QStringLiteral("N");
    QString Description() const { return tipo + QStringLiteral(" / ") + servico; }
};

inline std::vector<Row> StandardRows() {
    return {{"A", "Arroz", "Merenda"}, {"B", "Bolo", "Almoço"}, {"C", "Caldo", "Jantar"}};
}

inline zul::DataPacket PacketOf(const std::vector<Row>& rows) {
    zul::DataPacket p(zul::domain::PacketFieldsOf(zul::domain::TipoCardServAuxFields()));
    for (const Row& r : rows)
        p.AppendRow(
            {r.mark, r.Description(), r.tipo, r.servico, "0001", "T" + r.key, "0002", "S" + r.key, r.key});
    return p;
}

// What a picker shows of its choice: the chosen list's texts and the keys, position by position.
inline QString Chosen(const TfrmPesqServico& f) {
    QStringList out;
    for (int i = 0; i < f.lsbEscolhidos->Count(); ++i)
        out << f.lsbEscolhidos->Item(i) + QStringLiteral("=") +
                   (i < Cli_zul02402::ChosenKeys->Count() ? Cli_zul02402::ChosenKeys->At(i)
                                                          : QStringLiteral("?"));
    if (Cli_zul02402::ChosenKeys->Count() != f.lsbEscolhidos->Count())
        out << QStringLiteral("keys:%1").arg(Cli_zul02402::ChosenKeys->Keys().join(u','));
    return out.join(u';');
}

// Counts the times the rows reach the controls anew (a filter rebuild, a re-ordering).
class RebuildCounter : public zul::DataLink {
public:
    int rebuilds = 0;

protected:
    void OnDataEvent(zul::DataEvent event, zul::Field*) override {
        if (event == zul::DataEvent::DataSetChange) ++rebuilds;
    }
};

struct Call {
    QString list;
    bool result;
};

// The caller's side: a data source over the rows, and the scripted dialogs the picker talks to.
struct Caller {
    zul::ui::ScriptedDialogs dialogs;
    zul::ClientDataSet cds;
    zul::DataSource dts;

    explicit Caller(const std::vector<Row>& rows = StandardRows()) {
        cds.setObjectName(QStringLiteral("cdsTipoCardServAux"));
        dts.setObjectName(QStringLiteral("dtsTipoCardServ"));
        cds.AddFields(zul::domain::TipoCardServAuxFields());
        cds.SetData(PacketOf(rows));
        dts.SetDataSet(&cds);
    }

    // Runs the picker; the script gets the shown form and may close it. A script that does not
    // close it leaves it to the window's close button (cancel).
    Call Run(const QString& list, const std::function<void(TfrmPesqServico&)>& script,
             const QString& title = Title, zul::DataSource* source = nullptr) {
        dialogs.QueueModal([script](QDialog& d) {
            script(static_cast<TfrmPesqServico&>(d));
            return d.result();
        });
        QString l = list;
        const bool r = PesquisaTipoServ(source ? source : &dts, KeyField, title, false, l);
        return {l, r};
    }
};

// The same rows through a query on an SQLite database in memory.
struct QueryCaller {
    QString connection = QStringLiteral("picker-query");
    std::unique_ptr<zul::TADOIBQuery> qry;
    zul::DataSource dts;

    explicit QueryCaller(const std::vector<Row>& rows = StandardRows()) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(QStringLiteral(":memory:"));
            if (!db.open()) qFatal("no SQLite database");
            QSqlQuery q(db);
            q.exec("CREATE TABLE TIPOSERV (IDMARCADO VARCHAR(1), DSTIPOSERV VARCHAR(143), NMTIPOCARD "
                   "VARCHAR(100),"
                   " NMSERVICO VARCHAR(40), CDFILCENTZUL VARCHAR(4), CDTIPOCARD VARCHAR(10), CDFILIAL "
                   "VARCHAR(4),"
                   " CDSERVFILI VARCHAR(5), CDTIPOSERV VARCHAR(17))");
            q.prepare("INSERT INTO TIPOSERV VALUES (?, ?, ?, ?, '0001', ?, '0002', ?, ?)");
            for (const Row& r : rows) {
                q.addBindValue(r.mark);
                q.addBindValue(r.Description());
                q.addBindValue(r.tipo);
                q.addBindValue(r.servico);
                q.addBindValue("T" + r.key);
                q.addBindValue("S" + r.key);
                q.addBindValue(r.key);
                q.exec();
            }
            qry = std::make_unique<zul::TADOIBQuery>();
            qry->setObjectName(QStringLiteral("qryTipoServ"));
            qry->AddFields(zul::domain::TipoCardServAuxFields());
            qry->SQL = QStringList{QStringLiteral("SELECT * FROM TIPOSERV ORDER BY CDTIPOSERV")};
            qry->SetConnection(db, zul::db::Dialect::InterBase);
            qry->Open();
        }
        dts.SetDataSet(qry.get());
    }
    ~QueryCaller() {
        dts.SetDataSet(nullptr);
        qry.reset();
        QSqlDatabase::removeDatabase(connection);
    }
};

} // namespace pickertest
