// The inscription's shown text: the rule itself, and the rule installed on the association
// dataset (blank shown as stored) and on the client lookup (always laid into the mask).

#include "domain/Inscricao.h"
#include "domain/Records.h"
#include "platform/core/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <QTest>

using namespace zul;
using namespace zul::domain;

// Checks how a stored inscription becomes shown text, first by calling the rule directly with a
// kind, a value and a blank mode, then through datasets where the rule is installed on the
// inscription field and takes the kind from the same row. Both dataset tests load the same sample
// rows, so their expected lists differ just where the blank mode matters. The remaining tests
// change the kind during an insert and try the installation without a kind field. The metatype
// declaration lets the blank mode be a column of the test table.
Q_DECLARE_METATYPE(zul::domain::InscricaoBlank)

namespace {

// Display and edit text of every row, "display|edit" each.
QStringList shownTexts(DataSet& ds, const QString& field) {
    QStringList out;
    Field* f = ds.FieldByName(field);
    for (int row = 0; row < ds.FetchedRowCount(); ++row) {
        // The field reads its value, and the rule the kind, from the active row, so the scope must
        // live until both texts are taken.
        DataSet::ActiveRowScope scope(ds, row);
        out << f->DisplayText() + u'|' + f->EditText();
    }
    return out;
}

// Rows of (kind, inscription); a null QString is a NULL inscription.
DataPacket packetOf(const std::vector<FieldDef>& defs, const std::vector<std::pair<QString, QString>>& rows) {
    DataPacket packet(PacketFieldsOf(defs));
    const int kindAt = packet.FieldIndex(QStringLiteral("IDTPIJURCLIE"));
    const int inscAt = packet.FieldIndex(QStringLiteral("NRINSJURCLIE"));
    const int codeAt = packet.FieldIndex(QStringLiteral("CDCLIENTE"));
    int n = 0;
    for (const auto& [kind, inscription] : rows) {
        std::vector<QVariant> values(static_cast<std::size_t>(packet.FieldCount()));
        values[static_cast<std::size_t>(codeAt)] = QString::number(++n);
        values[static_cast<std::size_t>(kindAt)] = kind;
        // Tests for null, not for empty, so that QString() becomes NULL while a string of blanks
        // is stored as it is.
        values[static_cast<std::size_t>(inscAt)] = inscription.isNull() ? QVariant() : QVariant(inscription);
        packet.AppendRow(values);
    }
    return packet;
}

// The order matters: the expected lists match these rows by position. They cover a full CPF and
// CNPJ, the kind "O", a NULL, blanks alone, an unknown kind and a CPF typed only in part.
const std::vector<std::pair<QString, QString>> SampleRows{
    {"F", "52998224725"}, {"J", "11222333000181"}, {"O", "52998224725"}, {"F", QString()},
    {"J", "   "},         {"X", "ABC-1"},          {"F", "5299"},
};

} // namespace

class tst_Inscricao : public QObject {
    Q_OBJECT

private slots:
    void textFollowsTheKindsMask_data();
    void textFollowsTheKindsMask();
    void associationShowsBlankAsStored();
    void clientLookupFormatsEveryRow();
    void kindTypedIntoTheRowChangesTheText();
    void installRefusesADatasetWithoutKind();
};

void tst_Inscricao::textFollowsTheKindsMask_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<InscricaoBlank>("blank");
    QTest::addColumn<QString>("text");
    const auto asStored = InscricaoBlank::AsStored;
    const auto formatted = InscricaoBlank::Formatted;
    QTest::newRow("cpf") << "F"
                         << "52998224725" << asStored << "529.982.247-25";
    QTest::newRow("cnpj") << "J"
                          << "11222333000181" << formatted << "11.222.333/0001-81";
    QTest::newRow("new row before its client is found") << "O"
                                                        << "52998224725" << asStored << "52998224725";
    // Four digits are padded with blanks to 14 characters, and no punctuation is added.
    QTest::newRow("typing kind") << "I"
                                 << "5299" << asStored << "5299          ";
    QTest::newRow("blank as stored") << "F"
                                     << "" << asStored << "";
    QTest::newRow("blanks as stored") << "J"
                                      << "  " << asStored << "  ";
    // The separators stay in place and each missing digit becomes a blank, so the text keeps the
    // full CPF width of 14.
    QTest::newRow("blank formatted") << "F"
                                     << "" << formatted << "   .   .   -  ";
    QTest::newRow("blanks formatted") << "J"
                                      << "  " << formatted << "  .   .   /    -  ";
    // A kind without a mask leaves the text alone even in the formatted mode.
    QTest::newRow("unknown kind") << "Q"
                                  << "A1B2" << formatted << "A1B2";
}

void tst_Inscricao::textFollowsTheKindsMask() {
    QFETCH(QString, kind);
    QFETCH(QString, stored);
    QFETCH(InscricaoBlank, blank);
    QFETCH(QString, text);
    QCOMPARE(TextoInscricao(kind, stored, blank), text);
}

void tst_Inscricao::associationShowsBlankAsStored() {
    ClientDataSet cds;
    cds.setObjectName(QStringLiteral("cdsClieServ"));
    cds.AddFields(ClieServFields());
    // The rule is attached to the field before any data is loaded and applies to every row that
    // arrives afterwards.
    InstalaTextoInscricao(*cds.FieldByName(QStringLiteral("NRINSJURCLIE")), InscricaoBlank::AsStored);
    cds.SetData(packetOf(ClieServFields(), SampleRows));
    // NULL gives two empty texts and the three blanks come back unchanged, while "5299" still goes
    // through the CPF mask as 529.9 with the rest blank: only a wholly blank value skips the mask.
    const QStringList expected{
        "529.982.247-25|529.982.247-25",
        "11.222.333/0001-81|11.222.333/0001-81",
        "52998224725|52998224725",
        "|",
        "   |   ",
        "ABC-1|ABC-1",
        "529.9  .   -  |529.9  .   -  ",
    };
    QCOMPARE(shownTexts(cds, QStringLiteral("NRINSJURCLIE")), expected);
    // The stored values stay what they were.
    cds.First();
    // AsString gives the raw digits of the current row, hence the move to the first one; the mask
    // must affect shown text only.
    QCOMPARE(cds.FieldByName(QStringLiteral("NRINSJURCLIE"))->AsString(), QStringLiteral("52998224725"));
}

void tst_Inscricao::clientLookupFormatsEveryRow() {
    ClientDataSet cds;
    cds.setObjectName(QStringLiteral("qryPesqClie"));
    cds.AddFields(ClienteFields());
    InstalaTextoInscricao(*cds.FieldByName(QStringLiteral("NRINSJURCLIE")), InscricaoBlank::Formatted);
    cds.SetData(packetOf(ClienteFields(), SampleRows));
    // Differs from the association list in the fourth and fifth rows: NULL under "F" becomes an
    // empty CPF mask, and three blanks under "J" an empty CNPJ mask.
    const QStringList expected{
        "529.982.247-25|529.982.247-25", "11.222.333/0001-81|11.222.333/0001-81", "52998224725|52998224725",
        "   .   .   -  |   .   .   -  ", "  .   .   /    -  |  .   .   /    -  ", "ABC-1|ABC-1",
        "529.9  .   -  |529.9  .   -  ",
    };
    QCOMPARE(shownTexts(cds, QStringLiteral("NRINSJURCLIE")), expected);
}

// A new association starts as "O" and takes the client's kind once it is found: the same stored
// digits are then shown through that kind's mask.
void tst_Inscricao::kindTypedIntoTheRowChangesTheText() {
    ClientDataSet cds;
    cds.AddFields(ClieServFields());
    InstalaTextoInscricao(*cds.FieldByName(QStringLiteral("NRINSJURCLIE")), InscricaoBlank::AsStored);
    // Opens the dataset with no rows, so the values below belong to the row being inserted.
    cds.CreateDataSet();
    cds.Insert();
    Field* inscription = cds.FieldByName(QStringLiteral("NRINSJURCLIE"));
    cds.FieldByName(QStringLiteral("IDTPIJURCLIE"))->SetAsString(QStringLiteral("O"));
    QCOMPARE(inscription->DisplayText(), QString());
    inscription->SetAsString(QStringLiteral("11222333000181"));
    QCOMPARE(inscription->DisplayText(), QStringLiteral("11222333000181"));
    cds.FieldByName(QStringLiteral("IDTPIJURCLIE"))->SetAsString(QStringLiteral("J"));
    // Only the kind was set since the last reading, so the text has to be worked out from the row
    // on each request and not kept from when the inscription was assigned.
    QCOMPARE(inscription->DisplayText(), QStringLiteral("11.222.333/0001-81"));
    QCOMPARE(inscription->AsString(), QStringLiteral("11222333000181"));
}

void tst_Inscricao::installRefusesADatasetWithoutKind() {
    ClientDataSet cds;
    FieldDef inscription;
    inscription.name = QStringLiteral("NRINSJURCLIE");
    inscription.size = 20;
    cds.AddFields({inscription});
    Field* f = cds.FieldByName(QStringLiteral("NRINSJURCLIE"));
    QVERIFY_THROWS_EXCEPTION(EDataSetError, InstalaTextoInscricao(*f, InscricaoBlank::Formatted));
    // A refused installation must leave the field without a handler, so it goes on showing its
    // text in the default way.
    QVERIFY(!f->OnGetText);
}

QTEST_GUILESS_MAIN(tst_Inscricao)
#include "tst_inscricao.moc"
