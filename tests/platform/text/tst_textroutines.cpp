// Blank test, inscription kinds and their masks, how values of every length lay into them, and
// the order of texts.

#include "platform/text/Collation.h"
#include "platform/text/EditMask.h"
#include "platform/text/TextRoutines.h"

#include <QTest>

using namespace zul::text;

// The tests build on one another's functions: the kind that Ajusta_Inscricao returns is what
// PictPess turns into a mask, and that mask is what FormatMaskText and EditMask lay a value into.
// A change to a mask therefore shows up in several tables at once.
class tst_TextRoutines : public QObject {
    Q_OBJECT

private slots:
    void emptyStringTellsBlanks_data();
    void emptyStringTellsBlanks();
    void pictPessGivesTheMaskOfEachKind_data();
    void pictPessGivesTheMaskOfEachKind();
    void ajustaInscricaoNormalisesAndTellsTheKind_data();
    void ajustaInscricaoNormalisesAndTellsTheKind();
    void formatMaskTextLaysValuesOfAnyLength_data();
    void formatMaskTextLaysValuesOfAnyLength();
    void typedTextComesBackAsTheStoredValue_data();
    void typedTextComesBackAsTheStoredValue();
    void singleByteTextIsPrintableLatin1_data();
    void singleByteTextIsPrintableLatin1();
    void collateOrdersAccentsWithTheirLetters_data();
    void collateOrdersAccentsWithTheirLetters();
};

// The last row is what an empty value looks like through the "F" mask. Its points and dash make it
// non-blank, so a test for "nothing typed" has to use the stored value, not the text shown.
void tst_TextRoutines::emptyStringTellsBlanks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("empty");
    QTest::newRow("null") << QString() << true;
    QTest::newRow("empty") << QStringLiteral("") << true;
    QTest::newRow("spaces") << QStringLiteral("   ") << true;
    QTest::newRow("tab and newline") << QStringLiteral("\t \n") << true;
    QTest::newRow("zero") << QStringLiteral("0") << false;
    QTest::newRow("padded digit") << QStringLiteral("  5 ") << false;
    QTest::newRow("mask literal") << QStringLiteral("   .   .   -  ") << false;
}

void tst_TextRoutines::emptyStringTellsBlanks() {
    QFETCH(QString, text);
    QFETCH(bool, empty);
    QCOMPARE(EmptyString(text), empty);
}

// Lower case and trailing blanks in the kind are tolerated. "O", an empty kind and an unknown one
// all give an empty mask, which the format rows below show to mean "leave the value as it is".
void tst_TextRoutines::pictPessGivesTheMaskOfEachKind_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("mask");
    QTest::newRow("person") << "F"
                            << "999.999.999-99;0; ";
    QTest::newRow("company") << "J"
                             << "99.999.999/9999-99;0; ";
    QTest::newRow("typing") << "I"
                            << "99999999999999;0; ";
    QTest::newRow("other") << "O"
                           << "";
    QTest::newRow("no kind") << ""
                             << "";
    QTest::newRow("unknown kind") << "X"
                                  << "";
    QTest::newRow("lower case") << "j"
                                << "99.999.999/9999-99;0; ";
    QTest::newRow("padded") << "F "
                            << "999.999.999-99;0; ";
}

void tst_TextRoutines::pictPessGivesTheMaskOfEachKind() {
    QFETCH(QString, kind);
    QFETCH(QString, mask);
    QCOMPARE(PictPess(kind), mask);
}

// The kind follows from what is left after blanks and punctuation are removed: 11 digits give F,
// 14 give J and anything else gives O. Lengths next to these, 13 and 15, are listed to pin the
// boundaries.
void tst_TextRoutines::ajustaInscricaoNormalisesAndTellsTheKind_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("kind");
    QTest::newRow("cpf digits") << "52998224725"
                                << "52998224725"
                                << "F";
    QTest::newRow("cpf formatted") << "529.982.247-25"
                                   << "52998224725"
                                   << "F";
    // The check digits differ from the first row, yet the kind is still F. The function sorts by
    // shape and does not validate, so a caller must not take F or J as proof of a valid number.
    QTest::newRow("cpf with wrong check digits") << "52998224700"
                                                 << "52998224700"
                                                 << "F";
    QTest::newRow("cnpj digits") << "11222333000181"
                                 << "11222333000181"
                                 << "J";
    QTest::newRow("cnpj formatted") << "11.222.333/0001-81"
                                    << "11222333000181"
                                    << "J";
    QTest::newRow("padded") << "  52998224725   "
                            << "52998224725"
                            << "F";
    QTest::newRow("too short") << "123"
                               << "123"
                               << "O";
    QTest::newRow("between cpf and cnpj") << "1234567890123"
                                          << "1234567890123"
                                          << "O";
    QTest::newRow("too long") << "112223330001810"
                              << "112223330001810"
                              << "O";
    // The dash and slash go but the letters stay, so AB-12/3 becomes AB123 and nothing meaningful
    // is dropped from a text that fits neither kind.
    QTest::newRow("letters kept") << "AB-12/3"
                                  << "AB123"
                                  << "O";
    // Eleven characters that Unicode counts as digits but that are not 0 to 9. They must not pass
    // for F, which a test based on QChar::isDigit would allow.
    QTest::newRow("eleven non-ascii digits")
        << QString::fromUtf8("٥٢٩٩٨٢٢٤٧٢٥") << QString::fromUtf8("٥٢٩٩٨٢٢٤٧٢٥") << "O";
    QTest::newRow("blank") << "   "
                           << ""
                           << "O";
    QTest::newRow("empty") << ""
                           << ""
                           << "O";
}

void tst_TextRoutines::ajustaInscricaoNormalisesAndTellsTheKind() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, kind);
    // Ajusta_Inscricao rewrites its argument in place and returns the kind, so it works on a copy,
    // and the stored text can be compared only after the call.
    QString inscricao = typed;
    QCOMPARE(Ajusta_Inscricao(inscricao), kind);
    QCOMPARE(inscricao, stored);
}

// A value shorter than the mask leaves blank positions; a longer one is shown whole, the excess
// after the mask, so that an inscription is never cut in a list.
void tst_TextRoutines::formatMaskTextLaysValuesOfAnyLength_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("cpf") << "F"
                         << "52998224725"
                         << "529.982.247-25";
    // The digits fill the positions from the left: 529 takes the first group, 9 starts the second,
    // and the seven positions left show as blanks between the fixed characters.
    QTest::newRow("cpf short") << "F"
                               << "5299"
                               << "529.9  .   -  ";
    QTest::newRow("cpf empty") << "F"
                               << ""
                               << "   .   .   -  ";
    // Eleven of the twelve digits fill the mask and the last 1 follows it, giving 247-25 and then
    // 1.
    QTest::newRow("cpf long") << "F"
                              << "529982247251"
                              << "529.982.247-251";
    QTest::newRow("cnpj") << "J"
                          << "11222333000181"
                          << "11.222.333/0001-81";
    QTest::newRow("cnpj short") << "J"
                                << "112"
                                << "11.2  .   /    -  ";
    // A value of the other kind is not refused: 52, 998 and 224 fill the first groups, 725 takes
    // three of the next four positions, and the rest stays blank.
    QTest::newRow("cnpj given a cpf") << "J"
                                      << "52998224725"
                                      << "52.998.224/725 -  ";
    QTest::newRow("cnpj long") << "J"
                               << "1122233300018199"
                               << "11.222.333/0001-8199";
    // The typing mask has 14 positions and no fixed characters, so 7 digits are followed by 7
    // blanks.
    QTest::newRow("typing, partly typed") << "I"
                                          << "5299822"
                                          << "5299822       ";
    QTest::newRow("typing, cnpj") << "I"
                                  << "11222333000181"
                                  << "11222333000181";
    QTest::newRow("typing, too long") << "I"
                                      << "112223330001810"
                                      << "112223330001810";
    QTest::newRow("other keeps digits") << "O"
                                        << "52998224725"
                                        << "52998224725";
    QTest::newRow("other keeps any text") << "O"
                                          << "AB 12/3-x"
                                          << "AB 12/3-x";
    QTest::newRow("other empty") << "O"
                                 << ""
                                 << "";
    // With an empty mask the text passes through unchanged, leading zero included, so it is never
    // treated as a number.
    QTest::newRow("unknown kind") << "Z"
                                  << "0123"
                                  << "0123";
}

void tst_TextRoutines::formatMaskTextLaysValuesOfAnyLength() {
    QFETCH(QString, kind);
    QFETCH(QString, value);
    QFETCH(QString, text);
    QCOMPARE(FormatMaskText(PictPess(kind), value), text);
}

// What an edit shows through a mask and what it keeps afterwards are the same value.
void tst_TextRoutines::typedTextComesBackAsTheStoredValue_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("value");
    QTest::newRow("cpf") << PictPess("F") << "52998224725";
    QTest::newRow("cpf partly typed") << PictPess("F") << "5299";
    QTest::newRow("cnpj") << PictPess("J") << "11222333000181";
    QTest::newRow("typing") << PictPess("I") << "5299822";
    QTest::newRow("typing full") << PictPess("I") << "11222333000181";
    // Leading zeros must survive, and in the next row a lone 1 must come back as 1 and not padded
    // to 0001: the code is text, not a number.
    QTest::newRow("branch code") << "9999;0; "
                                 << "0001";
    QTest::newRow("branch code short") << "9999;0; "
                                       << "1";
}

void tst_TextRoutines::typedTextComesBackAsTheStoredValue() {
    QFETCH(QString, mask);
    QFETCH(QString, value);
    const EditMask m(mask);
    QCOMPARE(m.Strip(m.Format(value)), value);
}

// The expected value is the index of the first character that is refused, counted from 0, or -1
// when there is none. In "00\n1" the line break stands at index 2.
void tst_TextRoutines::singleByteTextIsPrintableLatin1_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("firstBad");
    QTest::newRow("empty") << QString() << -1;
    QTest::newRow("code with blanks") << QString("0001 A") << -1;
    // ÿ is U+00FF, the last code that fits in one byte, so this row marks the upper end of what is
    // accepted.
    QTest::newRow("accented Latin-1") << QString("Ação ÿ") << -1;
    QTest::newRow("line break") << QString("00\n1") << 2;
    QTest::newRow("delete") << QString("a\x7f") << 1;
    // The character is added as a QChar because a lone \x85 in a literal would be read as broken
    // UTF-8 and not as U+0085. The same goes for U+00A0 in the next row, where the accepted codes
    // begin again.
    QTest::newRow("C1 control") << (QString("ab") + QChar(0x85)) << 2;
    QTest::newRow("no-break space is printable") << (QString("a") + QChar(0xA0)) << -1;
    // The euro sign is U+20AC, beyond 0xFF, so it is refused at index 1 although it is perfectly
    // printable.
    QTest::newRow("beyond one byte") << QString("x€y") << 1;
}

void tst_TextRoutines::singleByteTextIsPrintableLatin1() {
    QFETCH(QString, text);
    QFETCH(int, firstBad);
    QCOMPARE(FirstNonPrintableSingleByte(text), firstBad);
}

// The key is the text in lower case without accents. By bare character codes Á would sort after Z
// and ç after c; with the keys, "avila" comes before "zelia" and "acai" before "acre".
void tst_TextRoutines::collateOrdersAccentsWithTheirLetters_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("keyA");
    QTest::addColumn<int>("sign");
    QTest::newRow("accented capital before z")
        << QString("Ávila") << QString("Zélia") << QString("avila") << -1;
    QTest::newRow("cedilla with its letter") << QString("Açaí") << QString("Acre") << QString("acai") << -1;
    // Both keys are "maria", so the keys cannot decide. The result must still not be 0, or two
    // different texts would count as equal; lower case goes first.
    QTest::newRow("case alone is a tie the collator breaks")
        << QString("maria") << QString("Maria") << QString("maria") << -1;
    QTest::newRow("same text") << QString("José") << QString("José") << QString("jose") << 0;
}

void tst_TextRoutines::collateOrdersAccentsWithTheirLetters() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, keyA);
    QFETCH(int, sign);
    QCOMPARE(PrimaryKey(a), keyA);
    const int c = Collate(a, b);
    // Reduces the result to -1, 0 or 1, since the sign is what the table states: a result of 5
    // gives 1 - 0 = 1.
    QCOMPARE((c > 0) - (c < 0), sign);
    // The form that takes ready-made keys, useful when sorting many texts, must agree exactly with
    // the one that does not.
    QCOMPARE(Collate(a, b, PrimaryKey(a), PrimaryKey(b)), c);
    const int back = Collate(b, a);
    // Swapping the texts must flip the sign. A sort relies on this, and an order that broke it
    // could give different results for the same list.
    QCOMPARE((back > 0) - (back < 0), -sign);
}

// No display is needed here either, as the tests work on plain text.
QTEST_GUILESS_MAIN(tst_TextRoutines)
#include "tst_textroutines.moc"
