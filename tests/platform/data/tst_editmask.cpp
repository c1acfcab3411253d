// Three-field edit masks: laying values into them, stripping typed text, Qt input masks,
// and fields whose text goes through a mask.

#include "platform/data/ClientDataSet.h"
#include "platform/text/EditMask.h"

#include <QtTest>

using namespace zul;
using zul::text::EditMask;

// Checks edit masks in both directions, first on their own and then through dataset fields. The
// data rows use masks of up to three parts separated by semicolons: the pattern, whether literals
// are stored with the value (0 or 1), and the character shown for unfilled places. Formatting lays
// a stored value into the pattern, stripping recovers the value from the text, and the Qt
// conversion rewrites the pattern for an input widget. The last test joins formatting and
// stripping in a field and adds a get-text handler.
class tst_EditMask : public QObject {
    Q_OBJECT
private slots:
    void format_data();
    void format();
    void strip_data();
    void strip();
    void qtInputMask_data();
    void qtInputMask();
    void fieldTextGoesThroughTheMask();
};

void tst_EditMask::format_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("cpf") << "000.000.000-00;0;_"
                         << "12345678901"
                         << "123.456.789-01";
    // Four digits fill the first four places, and the other seven show the blank character.
    // Literals are laid down even beyond the end of the value.
    QTest::newRow("short value shows blanks") << "000.000.000-00;0;_"
                                              << "1234"
                                              << "123.4__.___-__";
    // The pattern has eleven places for thirteen digits. The surplus "23" is appended after the
    // last place, so no data is hidden.
    QTest::newRow("long value keeps the rest") << "000.000.000-00;0;_"
                                               << "1234567890123"
                                               << "123.456.789-0123";
    QTest::newRow("empty value") << "000.000.000-00;0; "
                                 << ""
                                 << "   .   .   -  ";
    QTest::newRow("literals stored are kept") << "000.000.000-00;1;_"
                                              << "123.456.789-01"
                                              << "123.456.789-01";
    // With literals stored, a value lacking them still gets them inserted; in the row above they
    // are already present and are not doubled.
    QTest::newRow("literals stored, value without them") << "000.000.000-00;1;_"
                                                         << "12345678901"
                                                         << "123.456.789-01";
    QTest::newRow("upper-casing") << ">aaaa;0; "
                                  << "ab1"
                                  << "AB1 ";
    // The first two letters are lowered, then "<>" ends the conversion and CD passes unchanged.
    QTest::newRow("lower then stop") << "<ll<>ll;0;_"
                                     << "ABCD"
                                     << "abCD";
    // The doubled backslash is one backslash in the mask, making A a literal that uses up no
    // character of the value.
    QTest::newRow("escaped literal") << "\\A00;0;_"
                                     << "12"
                                     << "A12";
    QTest::newRow("no options: literals stored") << "00-00"
                                                 << "12-34"
                                                 << "12-34";
    QTest::newRow("empty mask leaves the value") << ""
                                                 << "x y"
                                                 << "x y";
}

void tst_EditMask::format() {
    QFETCH(QString, mask);
    QFETCH(QString, value);
    QFETCH(QString, text);
    // The local variable called text does not hide the namespace here, because a name before :: is
    // looked up only among namespaces and types.
    QCOMPARE(text::FormatMaskText(mask, value), text);
}

void tst_EditMask::strip_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::newRow("typed digits only") << "000.000.000-00;0;_"
                                       << "123.456.789-01"
                                       << "12345678901";
    QTest::newRow("partly typed") << "000.000.000-00;0;_"
                                  << "123.4__.___-__"
                                  << "1234";
    // The blank character is a space in this mask, so the trailing spaces are unfilled places and
    // not part of the value.
    QTest::newRow("blank mask char") << ">aaaa;0; "
                                     << "AB  "
                                     << "AB";
    // The slash belongs to the stored value and stays, while the unfilled place is dropped, giving
    // "12/3".
    QTest::newRow("literals stored") << "00/00;1;_"
                                     << "12/3_"
                                     << "12/3";
    QTest::newRow("text without literals") << "000.000;0;_"
                                           << "123456"
                                           << "123456";
}

void tst_EditMask::strip() {
    QFETCH(QString, mask);
    QFETCH(QString, text);
    QFETCH(QString, value);
    QCOMPARE(EditMask(mask).Strip(text), value);
}

void tst_EditMask::qtInputMask_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("qt");
    QTest::newRow("branch code") << ">aaaa;0; "
                                 << ">nnnn; ";
    // The digit codes are swapped between the two notations: an optional digit is 9 here and 0 in
    // Qt, and a required one the reverse, as the next row shows.
    QTest::newRow("branch list code") << "9999;0; "
                                      << "0000; ";
    QTest::newRow("required digits and literals") << "000.000-00;0;_"
                                                  << "999.999-99;_";
    QTest::newRow("letters and any") << "LlCc;1;*"
                                     << "AaXx;*";
    // A is a mask character in Qt as well, so the literal has to keep its backslash or it would
    // ask for a letter.
    QTest::newRow("qt mask characters as literals are escaped") << "\\A0;0;_"
                                                                << "\\A9;_";
    // Qt ends case conversion with "!", which takes the place of "<>".
    QTest::newRow("case stop") << ">L<>L;0;_"
                               << ">A!A;_";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_EditMask::qtInputMask() {
    QFETCH(QString, mask);
    QFETCH(QString, qt);
    QCOMPARE(EditMask(mask).ToQtInputMask(), qt);
}

void tst_EditMask::fieldTextGoesThroughTheMask() {
    ClientDataSet ds;
    ds.AddField(FieldDef("CDFILIAL", FieldType::String, 4).Mask("9999;0; "));
    ds.AddField(FieldDef("DOC", FieldType::String, 20).Mask("000.000.000-00;0;_"));
    ds.CreateDataSet();
    ds.Append();
    // SetText strips the literals before storing, so the field holds eleven digits. Only EditText
    // puts the mask back on; DisplayText gives the bare value.
    ds.FieldByName("DOC")->SetText("123.456.789-01");
    QCOMPARE(ds.FieldByName("DOC")->AsString(), QString("12345678901"));
    QCOMPARE(ds.FieldByName("DOC")->EditText(), QString("123.456.789-01"));
    QCOMPARE(ds.FieldByName("DOC")->DisplayText(), QString("12345678901"));
    ds.FieldByName("CDFILIAL")->SetText("12  ");
    QCOMPARE(ds.FieldByName("CDFILIAL")->AsString(), QString("12"));
    // The get-text handler wins for both texts and is told which is asked.
    QStringList asked;
    ds.FieldByName("DOC")->OnGetText = [&](Field&, QString& text, bool display) {
        asked << (display ? "display" : "edit");
        text = "<" + text + ">";
    };
    QCOMPARE(ds.FieldByName("DOC")->DisplayText(), QString("<12345678901>"));
    // The handler is handed the bare digits even for the edit text, so with a handler set the mask
    // is not applied at all.
    QCOMPARE(ds.FieldByName("DOC")->EditText(), QString("<12345678901>"));
    QCOMPARE(asked, (QStringList{"display", "edit"}));
}

QTEST_GUILESS_MAIN(tst_EditMask)
#include "tst_editmask.moc"
