// Flat buttons, the record navigator, the data label and the host session routines.

#include "ScriptedDialogs.h"
#include "platform/core/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/session/Session.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/TButtonFlat.h"
#include "platform/ui/TDBNavigator.h"
#include "platform/ui/TDBText.h"

#include <QPainter>
#include <QToolButton>
#include <QtTest>

using namespace zul::ui;

namespace {

// Gives an open dataset with one row per code, standing on the first: for "0001" the name is
// "Filial 0001". The layout is declared twice, on the dataset and in the packet, and the two must
// stay alike.
std::unique_ptr<zul::ClientDataSet> branches(const QStringList& codes) {
    auto ds = std::make_unique<zul::ClientDataSet>();
    ds->AddField({QStringLiteral("CDFILIAL"), zul::FieldType::String, 4});
    ds->AddField({QStringLiteral("NMFILIAL"), zul::FieldType::String, 40});
    zul::DataPacket p({{QStringLiteral("CDFILIAL"), zul::FieldType::String, 4},
                       {QStringLiteral("NMFILIAL"), zul::FieldType::String, 40}});
    for (const QString& c : codes)
        p.AppendRow({c, QStringLiteral("Filial ") + c});
    ds->SetData(p);
    return ds;
}

// Turns the navigator's state into one comparable string, such as "next last insert delete". The
// names are looked up by the number of the button, so their order and count must follow the
// NavigateBtn values.
QString enabledButtons(const TDBNavigator& nav) {
    static const char* names[] = {"first", "prior", "next", "last", "insert", "delete", "post", "cancel"};
    QStringList on;
    for (int i = 0; i < TDBNavigator::ButtonCount; ++i) {
        if (nav.Button(static_cast<TDBNavigator::NavigateBtn>(i))->isEnabled()) on << QLatin1String(names[i]);
    }
    return on.join(u' ');
}

} // namespace

class tst_UiWidgets : public QObject {
    Q_OBJECT

private slots:
    void flatButtonHintAndGlyph();
    void navigatorFollowsTheDataset_data();
    void navigatorFollowsTheDataset();
    void navigatorDeletesOnlyAfterYes();
    void navigatorShowsARefusedPost();
    void dataTextShowsTheCurrentRowsField();
    void sessionRoutines();
};

void tst_UiWidgets::flatButtonHintAndGlyph() {
    TButtonFlat button(nullptr, "sbtAutomatico");
    QCOMPARE(button.objectName(), QStringLiteral("sbtAutomatico"));
    QCOMPARE(button.size(), QSize(21, 21));
    QVERIFY(button.autoRaise());
    button.SetHint("Cadastramento Automático");
    QCOMPARE(button.toolTip(), QStringLiteral("Cadastramento Automático"));
    QCOMPARE(button.statusTip(), QStringLiteral("Cadastramento Automático"));
    // Hiding the hint empties the tooltip alone; the status tip keeps the text.
    button.SetShowHint(false);
    QCOMPARE(button.toolTip(), QString());
    QCOMPARE(button.statusTip(), QStringLiteral("Cadastramento Automático"));

    QPixmap strip(32, 16);
    // The strip holds two 16x16 pictures side by side: red on the left for the enabled button,
    // gray on the right for the disabled one. The inner block ends the painter before the pixmap
    // is handed over.
    strip.fill(Qt::red);
    {
        QPainter p(&strip);
        p.fillRect(16, 0, 16, 16, Qt::gray);
    }
    button.SetGlyphStrip(strip);
    // Pixel (8, 8) is the middle of a 16x16 half, away from any edge where the two colours could
    // meet.
    QCOMPARE(button.Glyph(true).toImage().pixelColor(8, 8), QColor(Qt::red));
    QCOMPARE(button.Glyph(false).toImage().pixelColor(8, 8), QColor(Qt::gray));
}

void tst_UiWidgets::navigatorFollowsTheDataset_data() {
    QTest::addColumn<QList<int>>("clicks"); // NavigateBtn values, in order
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("current");

    using N = TDBNavigator;
    // On the first of three rows there is nothing before, so first and prior are off; the "last"
    // row below is the mirror case.
    QTest::newRow("opened") << QList<int>{} << "next last insert delete"
                            << "0001";
    QTest::newRow("next") << QList<int>{N::nbNext} << "first prior next last insert delete"
                          << "0002";
    QTest::newRow("last") << QList<int>{N::nbLast} << "first prior insert delete"
                          << "0003";
    QTest::newRow("last then first") << QList<int>{N::nbLast, N::nbFirst} << "next last insert delete"
                                     << "0001";
    QTest::newRow("prior from last") << QList<int>{N::nbLast, N::nbPrior}
                                     << "first prior next last insert delete"
                                     << "0002";
    // Moving off an inserted row posts or cancels it, so navigation stays available.
    QTest::newRow("insert") << QList<int>{N::nbInsert} << "first prior next last post cancel"
                            << "";
    // Cancel drops the new row and returns to the row that was current before the insert.
    QTest::newRow("insert then cancel")
        << QList<int>{N::nbInsert, N::nbCancel} << "first prior next last insert delete"
        << "0001";
    // Post is off while browsing and prior is off on the first row, so both clicks are swallowed
    // and the state is that of "opened".
    QTest::newRow("disabled buttons do nothing")
        << QList<int>{N::nbPost, N::nbPrior} << "next last insert delete"
        << "0001";
}

void tst_UiWidgets::navigatorFollowsTheDataset() {
    QFETCH(QList<int>, clicks);
    QFETCH(QString, enabled);
    QFETCH(QString, current);
    auto ds = branches({"0001", "0002", "0003"});
    zul::DataSource source;
    source.SetDataSet(ds.get());
    TDBNavigator nav(nullptr, "dbnPadrao");
    // Without a data source not one button may be enabled.
    QCOMPARE(enabledButtons(nav), QString());
    nav.SetDataSource(&source);
    // The clicks go through the real buttons because click() on a disabled QToolButton does
    // nothing, which the last data row relies on.
    for (int c : clicks)
        nav.Button(static_cast<TDBNavigator::NavigateBtn>(c))->click();
    QCOMPARE(enabledButtons(nav), enabled);
    QCOMPARE(ds->FieldByName("CDFILIAL")->AsString(), current);
}

void tst_UiWidgets::navigatorDeletesOnlyAfterYes() {
    ScriptedDialogs dialogs;
    auto ds = branches({"0001", "0002"});
    zul::DataSource source;
    source.SetDataSet(ds.get());
    TDBNavigator nav;
    nav.SetDataSource(&source);
    // The answers are used in order: the first delete gets No and leaves both rows, the second
    // gets Yes and removes "0001", after which "0002" is current.
    dialogs.QueueAnswers({mrNo, mrYes});
    nav.BtnClick(TDBNavigator::nbDelete);
    QCOMPARE(ds->RecordCount(), 2);
    nav.BtnClick(TDBNavigator::nbDelete);
    QCOMPARE(ds->RecordCount(), 1);
    QCOMPARE(ds->FieldByName("CDFILIAL")->AsString(), QStringLiteral("0002"));
    QCOMPARE(dialogs.Shown(), (QStringList{"confirm: Excluir registro?", "confirm: Excluir registro?"}));

    // Closing the dataset must reach the navigator through the data source, without any call on
    // the navigator itself.
    ds->Close();
    QCOMPARE(enabledButtons(nav), QString());
}

void tst_UiWidgets::navigatorShowsARefusedPost() {
    ScriptedDialogs dialogs;
    auto ds = branches({"0001"});
    // Refuses the post by throwing, as a form's own validation would.
    ds->BeforePost = [](zul::DataSet&) { throw zul::Exception("Filial deve ser informada."); };
    zul::DataSource source;
    source.SetDataSet(ds.get());
    TDBNavigator nav;
    nav.SetDataSource(&source);
    nav.BtnClick(TDBNavigator::nbInsert);
    // The exception must not escape BtnClick: it ends as an error dialog, and the dataset stays in
    // Insert so that the user can correct the row or cancel it.
    nav.BtnClick(TDBNavigator::nbPost);
    QCOMPARE(ds->State(), zul::DataSetState::Insert);
    QCOMPARE(enabledButtons(nav), QStringLiteral("first prior next last post cancel"));
    QCOMPARE(dialogs.Shown(), QStringList{"error: Filial deve ser informada."});
}

void tst_UiWidgets::dataTextShowsTheCurrentRowsField() {
    auto ds = branches({"0001", "0002"});
    zul::DataSource source;
    source.SetDataSet(ds.get());
    TDBText label(nullptr, "dbtNome");
    label.SetDataSource(&source);
    label.SetDataField("NMFILIAL");
    // One entry is added after each step and the whole list is compared at the end, so the
    // position of a wrong entry tells which step failed.
    QStringList seen{label.text()};
    ds->Next();
    seen << label.text();
    // An edit shows in the label before it is posted, and Cancel brings the stored "Filial 0002"
    // back.
    ds->Edit();
    ds->FieldByName("NMFILIAL")->SetAsString("Central Sul");
    seen << label.text();
    ds->Cancel();
    seen << label.text();
    // The label must show the field's display text, not its raw value: with this hook "Filial
    // 0001" becomes "FILIAL 0001". The move to the first row follows, so the label is read after a
    // change of record.
    ds->FieldByName("NMFILIAL")->OnGetText = [](zul::Field& f, QString& text, bool) {
        text = f.AsString().toUpper();
    };
    ds->First();
    seen << label.text();
    // An unknown field name gives an empty label instead of an exception.
    label.SetDataField("NAO_EXISTE");
    seen << label.text();
    label.SetDataField("NMFILIAL");
    ds->Close();
    seen << label.text();
    QCOMPARE(seen, (QStringList{"Filial 0001", "Filial 0002", "Central Sul", "Filial 0002", "FILIAL 0001", "",
                                ""}));
}

void tst_UiWidgets::sessionRoutines() {
    using namespace zul::session;
    Session& s = Session::Instance();
    // The session is one shared object, so it is reset at both ends: nothing left by another test
    // is seen here, and the handler, which refers to a local list, does not outlive the function.
    s.Reset();
    QStringList refreshed;
    AtualizaLocalCache({"FILIAL"}); // no handler: nothing happens
    s.SetBranch("0002");
    s.SetServer("127.0.0.1", 5050);
    s.SetLocalCacheHandler([&](const QStringList& tables) { refreshed << tables; });
    AtualizaLocalCache({"FILIAL"});
    QCOMPARE(FiliProc(), QStringLiteral("0002"));
    QCOMPARE(WebURL(), QStringLiteral("127.0.0.1"));
    QCOMPARE(WebPort(), 5050);
    QCOMPARE(refreshed, QStringList{"FILIAL"});
    QVERIFY_THROWS_EXCEPTION(zul::Exception, s.SetServer("outro", 70000));
    QCOMPARE(WebURL(), QStringLiteral("127.0.0.1"));
    QCOMPARE(WebPort(), 5050);
    s.Reset();
}

QTEST_MAIN(tst_UiWidgets)
#include "tst_ui_widgets.moc"
