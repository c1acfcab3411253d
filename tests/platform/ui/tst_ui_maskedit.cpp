// The masked edit under the three-field edit masks.

#include "platform/ui/TMaskEdit.h"

#include <QtTest>

using zul::ui::TMaskEdit;

class tst_UiMaskEdit : public QObject {
    Q_OBJECT

private slots:
    void typedKeysThroughTheMask_data();
    void typedKeysThroughTheMask();
    void changingTheMaskKeepsTheTypedCharacters_data();
    void changingTheMaskKeepsTheTypedCharacters();
    void setTextTakesTheStoredValue_data();
    void setTextTakesTheStoredValue();
    void plainEditLimitsAndConvertsCase();
    void reportsEnterAndExit();
};

void tst_UiMaskEdit::typedKeysThroughTheMask_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("display");

    QTest::newRow("branch code upper-cased") << ">aaaa;0; " << "ab1" << "AB1" << "AB1 ";
    QTest::newRow("branch code full") << ">aaaa;0; " << "x9yz" << "X9YZ" << "X9YZ";
    QTest::newRow("branch code too long") << ">aaaa;0; " << "abcdef" << "ABCD" << "ABCD";
    QTest::newRow("digits only") << "9999;0; " << "1a2" << "12" << "12  ";
    QTest::newRow("date literals not stored") << "00/00/0000;0;_" << "25122026" << "25122026" << "25/12/2026";
    QTest::newRow("date literals stored") << "00/00/0000;1;_" << "2512" << "25/12/" << "25/12/____";
    QTest::newRow("cpf") << "000.000.000-00;0;_" << "12345678901" << "12345678901" << "123.456.789-01";
    QTest::newRow("case switches") << ">LL<ll;0;_" << "abCD" << "ABcd" << "ABcd";
    QTest::newRow("case stops") << ">L<>L;0;_" << "ab" << "Ab" << "Ab";
    QTest::newRow("escaped literal") << "\\A00;0;_" << "12" << "12" << "A12";
    QTest::newRow("no mask") << "" << "x.y" << "x.y" << "x.y";
}

void tst_UiMaskEdit::typedKeysThroughTheMask()
{
    QFETCH(QString, mask);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(QString, display);
    TMaskEdit edit(nullptr, "medTeste");
    edit.SetEditMask(mask);
    QCOMPARE(edit.EditMask(), mask);
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, keys);
    QCOMPARE(edit.Text(), text);
    QCOMPARE(edit.DisplayText(), display);
}

void tst_UiMaskEdit::changingTheMaskKeepsTheTypedCharacters_data()
{
    QTest::addColumn<QString>("firstMask");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("secondMask");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("display");

    QTest::newRow("plain to cpf") << "" << "12345678901" << "000.000.000-00;0;_" << "12345678901"
                                  << "123.456.789-01";
    QTest::newRow("plain with punctuation to cpf") << "" << "123.456.789-01" << "000.000.000-00;0;_"
                                                   << "12345678901" << "123.456.789-01";
    QTest::newRow("cpf to cnpj") << "000.000.000-00;0;_" << "12345678901" << "00.000.000/0000-00;0;_"
                                 << "12345678901" << "12.345.678/901_-__";
    QTest::newRow("typing mask to plain") << "99999999999999;0;_" << "1234" << "" << "1234" << "1234";
    QTest::newRow("stored literals to not stored") << "00/00;1;_" << "1231" << "0000;0;_" << "1231" << "1231";
}

void tst_UiMaskEdit::changingTheMaskKeepsTheTypedCharacters()
{
    QFETCH(QString, firstMask);
    QFETCH(QString, keys);
    QFETCH(QString, secondMask);
    QFETCH(QString, text);
    QFETCH(QString, display);
    TMaskEdit edit;
    edit.SetEditMask(firstMask);
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, keys);
    edit.SetEditMask(secondMask);
    QCOMPARE(edit.Text(), text);
    QCOMPARE(edit.DisplayText(), display);
}

void tst_UiMaskEdit::setTextTakesTheStoredValue_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("display");

    QTest::newRow("not stored") << "000.000.000-00;0;_" << "12345678901" << "12345678901" << "123.456.789-01";
    // A typed digit that equals the next literal still goes into an input position.
    QTest::newRow("character equal to a literal") << "cc-c;0;_" << "1-2" << "1-2" << "1--2";
    QTest::newRow("stored") << "00/00;1;_" << "12/34" << "12/34" << "12/34";
    QTest::newRow("upper-cased") << ">aaaa;0; " << "ab" << "AB" << "AB  ";
}

void tst_UiMaskEdit::setTextTakesTheStoredValue()
{
    QFETCH(QString, mask);
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(QString, display);
    TMaskEdit edit;
    edit.SetEditMask(mask);
    edit.SetText(value);
    QCOMPARE(edit.Text(), text);
    QCOMPARE(edit.DisplayText(), display);
}

void tst_UiMaskEdit::plainEditLimitsAndConvertsCase()
{
    TMaskEdit edit;
    edit.SetMaxLength(4);
    edit.SetCharCase(TMaskEdit::CharCase::Upper);
    QTest::keyClicks(&edit, "abcdef");
    QCOMPARE(edit.Text(), QStringLiteral("ABCD"));
    edit.SetColor(Qt::yellow);
    QCOMPARE(edit.Color(), QColor(Qt::yellow));
}

void tst_UiMaskEdit::reportsEnterAndExit()
{
    QWidget window;
    auto* edit = new TMaskEdit(&window);
    auto* other = new TMaskEdit(&window);
    QStringList log;
    connect(edit, &TMaskEdit::entered, this, [&] { log << "enter"; });
    connect(edit, &TMaskEdit::exited, this, [&] { log << "exit"; });
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    other->setFocus();
    QCOMPARE(log, (QStringList{"enter", "exit"}));
}

QTEST_MAIN(tst_UiMaskEdit)
#include "tst_ui_maskedit.moc"
