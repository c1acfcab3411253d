// The records' field definitions, field by field, and what a dataset built from them holds.

#include "domain/Records.h"
#include "domain/Widths.h"
#include "platform/core/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <functional>

using namespace zul;
using namespace zul::domain;

namespace {

// One line per field: name, type and width, then only the flags that differ from a plain field.
QString describe(const FieldDef& d) {
    // A string field of width 4 named CDFILIAL starts as "CDFILIAL str4". Any type other than
    // FixedString is written as "str". The order of the parts below is fixed, and the expected
    // strings must follow it.
    QStringList parts{d.name, QStringLiteral("%1%2")
                                  .arg(QLatin1String(d.type == FieldType::FixedString ? "fixed" : "str"))
                                  .arg(d.size)};
    // Visible is the normal state, so only its absence is written. The other flags work the other
    // way and appear when set.
    if (!d.visible) parts << QStringLiteral("hidden");
    if (!d.displayLabel.isEmpty()) parts << QStringLiteral("'%1'").arg(d.displayLabel);
    if (d.required) parts << QStringLiteral("required");
    if (d.readOnly) parts << QStringLiteral("readonly");
    if (d.tag != 0) parts << QStringLiteral("tag%1").arg(d.tag);
    if (!d.editMask.isEmpty()) parts << QStringLiteral("mask[%1]").arg(d.editMask);
    // A display width of 0 means none was given, so it is left out; 56 would read "show56".
    if (d.displayWidth != 0) parts << QStringLiteral("show%1").arg(d.displayWidth);
    if (d.calculated) parts << QStringLiteral("calculated");
    return parts.join(u' ');
}

// Keeps the order of the definitions, so comparing the result also checks the order of the fields.
QStringList describeAll(const std::vector<FieldDef>& defs) {
    QStringList out;
    for (const FieldDef& d : defs)
        out << describe(d);
    return out;
}

using Factory = std::function<std::vector<FieldDef>()>;

} // namespace

// Makes the factory functions usable as a data table column.
Q_DECLARE_METATYPE(Factory)

class tst_Records : public QObject {
    Q_OBJECT

private slots:
    // The first slots check definitions on their own, the next two put them to work in a dataset,
    // and the last three compare widths with the schema scripts and the width table.
    void fieldsStandInOrderWithTheirFlags_data();
    void fieldsStandInOrderWithTheirFlags();
    void packetFieldsMirrorTheDefinitions();
    void unsizedNamesHoldWhatThePacketBrings();
    void sizedFieldsRefuseLongerValues();
    void widthsAgreeWithTheSchemaScript_data();
    void widthsAgreeWithTheSchemaScript();
    void recordsTakeTheirWidthsFromTheTable();
};

// Each row pairs a factory with its full description. A flag missing from a line is an assertion
// too: that field must not have it, or describe would have written it.
void tst_Records::fieldsStandInOrderWithTheirFlags_data() {
    QTest::addColumn<Factory>("factory");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("Filial") << Factory(FilialFields)
                            << QStringList{
                                   "CDFILIAL str4 'Código' required mask[9999;0; ]",
                                   "NMFILIAL str30 'Nome'",
                                   "IDCNTRRESC str1 hidden",
                                   "IDFILCENTZUL str1 hidden",
                                   "CDFILCENTZUL str4 hidden",
                               };
    QTest::newRow("FiliaisAgre") << Factory(FiliaisAgreFields)
                                 << QStringList{
                                        "CDFILIAL str4 'Código' required",
                                        "NMFILIAL str30 'Nome'",
                                    };
    // The kind stands before the inscription here, in the same order as the fields of the client
    // lookup.
    QTest::newRow("Cliente") << Factory(ClienteFields)
                             << QStringList{
                                    "CDCLIENTE str21 hidden 'Código'",
                                    "IDTPIJURCLIE str1 hidden",
                                    "NRINSJURCLIE str20 'Inscrição'",
                                    "NMRAZSOCCLIE str50 'Razão Social'",
                                };
    QTest::newRow("ClieServ") << Factory(ClieServFields)
                              << QStringList{
                                     "CDFILCENTZUL str4 hidden",
                                     "CDFILIAL str4 hidden",
                                     "CDTIPOCARD str10 hidden",
                                     "CDSERVFILI str5 hidden",
                                     "CDCLIENTE str21 hidden",
                                     "NRINSJURCLIE str20 'Inscrição'",
                                     "NMRAZSOCCLIE str50 'Razão Social'",
                                     "IDTPIJURCLIE str1 hidden",
                                 };
    // The same five key columns as at the start of ClieServ, but with no hidden flag.
    QTest::newRow("ValidaClie") << Factory(ValidaClieFields)
                                << QStringList{
                                       "CDFILCENTZUL str4", "CDFILIAL str4",   "CDTIPOCARD str10",
                                       "CDSERVFILI str5",   "CDCLIENTE str21",
                                   };
    QTest::newRow("TipoCardServ") << Factory(TipoCardServFields)
                                  << QStringList{
                                         "CDTIPOSERV str17 hidden readonly",
                                         "CDFILCENTZUL str4 hidden",
                                         "CDTIPOCARD str10 hidden",
                                         "NMTIPOCARD str100 hidden",
                                         "CDFILIAL str4 hidden",
                                         "CDSERVFILI str5 hidden",
                                         "NMSERVICO str40 hidden",
                                         "DSTIPOSERV str143 'Tipo de Cardápio / Serviço' readonly",
                                     };
    // "str0" marks the two names without a size limit. They are the same columns that TipoCardServ
    // holds at 100 and 40, so the two records must not be made alike.
    QTest::newRow("TipoCardServAux")
        << Factory(TipoCardServAuxFields)
        << QStringList{
               "IDMARCADO fixed1 tag99",
               "DSTIPOSERV str143 'Tipo de Cardápio / Serviço' readonly tag99 show56",
               "NMTIPOCARD str0 'Tipo de Cardápio'",
               "NMSERVICO str0 'Serviço'",
               "CDFILCENTZUL str4 hidden",
               "CDTIPOCARD str10 hidden",
               "CDFILIAL str4 hidden",
               "CDSERVFILI str5 hidden",
               "CDTIPOSERV str17 hidden readonly",
           };
}

void tst_Records::fieldsStandInOrderWithTheirFlags() {
    QFETCH(Factory, factory);
    QFETCH(QStringList, fields);
    // The factory is called inside the case, so the definitions are built afresh for each row.
    QCOMPARE(describeAll(factory()), fields);
}

// A packet field keeps only name, type and size; labels, flags and masks do not travel with the
// data.
void tst_Records::packetFieldsMirrorTheDefinitions() {
    const std::vector<PacketField> packet = PacketFieldsOf(TipoCardServAuxFields());
    QStringList got;
    for (const PacketField& f : packet)
        got << QStringLiteral("%1:%2:%3").arg(f.name).arg(static_cast<int>(f.type)).arg(f.size);
    // The middle number is the enum value of the field type: IDMARCADO, described as "fixed1"
    // above, reads 2:1, and the string fields read 1. Renumbering the enum would break this list.
    const QStringList expected{"IDMARCADO:2:1", "DSTIPOSERV:1:143", "NMTIPOCARD:1:0",
                               "NMSERVICO:1:0", "CDFILCENTZUL:1:4", "CDTIPOCARD:1:10",
                               "CDFILIAL:1:4",  "CDSERVFILI:1:5",   "CDTIPOSERV:1:17"};
    QCOMPARE(got, expected);
    // No definitions must give no packet fields, without an error.
    QVERIFY(PacketFieldsOf({}).empty());
}

// The picker's names come from the server at whatever length it sends; the dataset must keep them
// whole, in a packet and when the picker's code writes them.
void tst_Records::unsizedNamesHoldWhatThePacketBrings() {
    // 300 characters here and 208 in the service name both exceed the 100 and 40 that TipoCardServ
    // allows for these columns, so a limit taken from there would show.
    const QString longMenu = QString(300, u'M');
    const QString longService = QStringLiteral("Serviço ") + QString(200, u'S');
    DataPacket packet(PacketFieldsOf(TipoCardServAuxFields()));
    // Values are given by position, so the nine of them must follow the order of
    // TipoCardServAuxFields.
    packet.AppendRow({QString(), QStringLiteral("x / y"), longMenu, longService, "0001", "ALMOCO", "0002",
                      "S01", "ALMOCO-S01"});

    ClientDataSet cds;
    // The fields are defined before the data arrives, so the packet is loaded into fields of size
    // 0 and not into ones made up from its contents.
    cds.AddFields(TipoCardServAuxFields());
    cds.SetData(packet);
    QCOMPARE(cds.FieldByName("NMTIPOCARD")->AsString(), longMenu);
    QCOMPARE(cds.FieldByName("NMSERVICO")->AsString(), longService);

    // The second way in: a value written by code must be spared a limit as well. Twice 300
    // characters must come back as 600 after the post.
    cds.Edit();
    cds.FieldByName("NMTIPOCARD")->SetAsString(longMenu + longMenu);
    cds.Post();
    QCOMPARE(cds.FieldByName("NMTIPOCARD")->AsString().size(), 600);
}

void tst_Records::sizedFieldsRefuseLongerValues() {
    ClientDataSet cds;
    cds.AddFields(ClieServFields());
    // Creates the dataset empty from its fields; Insert then opens a new row, so the field can be
    // written.
    cds.CreateDataSet();
    cds.Insert();
    cds.FieldByName("NRINSJURCLIE")->SetAsString(QString(20, u'1'));
    // The field is 20 wide, so 20 characters fit and the 21st raises an error. The value is
    // neither cut nor stored: the check below still finds the earlier 20.
    QVERIFY_THROWS_EXCEPTION(EDataSetError, cds.FieldByName("NRINSJURCLIE")->SetAsString(QString(21, u'1')));
    QCOMPARE(cds.FieldByName("NRINSJURCLIE")->AsString(), QString(20, u'1'));
}

// One row per schema script, so a width changed in only one of them fails under that script's
// name.
void tst_Records::widthsAgreeWithTheSchemaScript_data() {
    QTest::addColumn<QString>("script");
    QTest::newRow("sqlite") << QStringLiteral("sqlite.sql");
    QTest::newRow("firebird") << QStringLiteral("firebird.sql");
}

// Every VARCHAR column of the script has the table's width, and every column of the table is in
// the script.
void tst_Records::widthsAgreeWithTheSchemaScript() {
    QFETCH(QString, script);
    // The source directory is a string literal defined by the build and joined to its neighbour at
    // compile time, so the test reads the scripts from the source tree.
    QFile file(QStringLiteral(ZUL_SOURCE_DIR "/schema/") + script);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Captures the name and width of a column that starts its line: "CDFILIAL VARCHAR(4)" gives
    // "CDFILIAL" and "4". The multiline option lets ^ match at each line and not just at the start
    // of the text.
    static const QRegularExpression column(QStringLiteral("^\\s*([A-Z]+)\\s+VARCHAR\\((\\d+)\\)"),
                                           QRegularExpression::MultilineOption);
    // Only the tables' columns: the procedures' parameters are no stored columns.
    static const QRegularExpression table(QStringLiteral("CREATE TABLE[^(]*\\((.*?)\\n\\);"),
                                          QRegularExpression::DotMatchesEverythingOption);
    // Collects the table bodies only. The table expression stops at the first line that begins
    // with ");", so the brackets of a VARCHAR(4) inside do not end it early. The added line break
    // keeps the next body's first column at a line start.
    QString columns;
    for (auto it = table.globalMatch(text); it.hasNext();)
        columns += it.next().captured(1) + u'\n';
    // Mismatches are gathered and compared with an empty list at the end, so one run reports them
    // all.
    QStringList wrong;
    // A column may occur in several tables: its width is checked each time, while the set
    // remembers the name once for the reverse check.
    QSet<QString> seen;
    for (auto it = column.globalMatch(columns); it.hasNext();) {
        const auto m = it.next();
        seen.insert(m.captured(1));
        // The first direction, from script to table. A name the table lacks also lands here,
        // because width::Of then gives -1, which no VARCHAR width equals.
        if (width::Of(m.captured(1)) != m.captured(2).toInt())
            wrong << QStringLiteral("%1 VARCHAR(%2), table %3")
                         .arg(m.captured(1), m.captured(2))
                         .arg(width::Of(m.captured(1)));
    }
    // The second direction, from table to script, catches a column that was dropped or renamed in
    // the script but kept in the table.
    for (const width::Column& c : width::kColumns)
        if (!seen.contains(QLatin1String(c.name)))
            wrong << QStringLiteral("%1 missing from the script").arg(QLatin1String(c.name));
    // Guards against a script in which the expressions matched nothing, and comes before the
    // comparison so that this cause is reported first.
    QVERIFY(!seen.isEmpty());
    QCOMPARE(wrong, QStringList());
}

// A record field named after a stored column has that column's width, except the names the
// server sends at any length (width 0).
void tst_Records::recordsTakeTheirWidthsFromTheTable() {
    QStringList wrong;
    // A new record type has to be added to this list by hand, or its widths go unchecked.
    for (const auto& defs : {FilialFields(), FiliaisAgreFields(), ClienteFields(), ClieServFields(),
                             ValidaClieFields(), TipoCardServFields(), TipoCardServAuxFields()})
        for (const FieldDef& d : defs)
            if (d.size != 0 && width::Of(d.name) != -1 && d.size != width::Of(d.name))
                wrong << QStringLiteral("%1: %2, table %3").arg(d.name).arg(d.size).arg(width::Of(d.name));
    // NMTIPOCARD shows the exemption at work: its width of 100 in TipoCardServ is compared with
    // the table, its 0 in TipoCardServAux is passed over. Names the table does not know are passed
    // over as well.
    QCOMPARE(wrong, QStringList());
}

// Datasets and packets work in memory and the scripts are only read as text, so no GUI or database
// connection is needed.
QTEST_GUILESS_MAIN(tst_Records)
#include "tst_records.moc"
