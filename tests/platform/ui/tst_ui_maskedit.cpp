// The masked edit under the three-field edit masks.

#include "platform/ui/TMaskEdit.h"

#include <QRegularExpression>
#include <QVBoxLayout>
#include <QtTest>

using zul::ui::TMaskEdit;

// Checks how TMaskEdit lays typed or assigned characters into an edit mask, and what it then gives
// back as Text() and DisplayText(). Most tests are table-driven: a slot ending in _data fills the
// rows, and Qt Test runs the slot of the same name once per row. Each run builds its own edit, so
// no state passes between rows or tests. The tests of masks and plain edits work on an edit that
// is not shown, while those about focus, Tab and mouse clicks first need an active window.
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
    void maskSetOnEnterTakesWhatIsTypedAfterTab_data();
    void maskSetOnEnterTakesWhatIsTypedAfterTab();
    void clickInTheBlankPartTypesAfterTheText_data();
    void clickInTheBlankPartTypesAfterTheText();
};

// The masks have three fields split by semicolons: the pattern, 1 or 0 for whether literals are
// part of Text(), and the character displayed in unfilled positions. The column names and types
// must match the QFETCH lines of the test.
void tst_UiMaskEdit::typedKeysThroughTheMask_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("display");

    QTest::newRow("branch code upper-cased") << ">aaaa;0; "
                                             << "ab1"
                                             << "AB1"
                                             << "AB1 ";
    QTest::newRow("branch code full") << ">aaaa;0; "
                                      << "x9yz"
                                      << "X9YZ"
                                      << "X9YZ";
    // The mask has four input positions, so e and f are dropped and do not overwrite D.
    QTest::newRow("branch code too long") << ">aaaa;0; "
                                          << "abcdef"
                                          << "ABCD"
                                          << "ABCD";
    // A refused key uses up no position: a is ignored and 2 lands right after 1, leaving two
    // blanks in the display.
    QTest::newRow("digits only") << "9999;0; "
                                 << "1a2"
                                 << "12"
                                 << "12  ";
    QTest::newRow("date literals not stored") << "00/00/0000;0;_"
                                              << "25122026"
                                              << "25122026"
                                              << "25/12/2026";
    // With literals stored, Text() keeps the slashes passed so far but not the blanks, so four
    // digits give 25/12/ and not 25/12/____.
    QTest::newRow("date literals stored") << "00/00/0000;1;_"
                                          << "2512"
                                          << "25/12/"
                                          << "25/12/____";
    QTest::newRow("cpf") << "000.000.000-00;0;_"
                         << "12345678901"
                         << "12345678901"
                         << "123.456.789-01";
    // The > and < marks take up no position of their own. They set the case for the letters after
    // them, so abCD becomes ABcd.
    QTest::newRow("case switches") << ">LL<ll;0;_"
                                   << "abCD"
                                   << "ABcd"
                                   << "ABcd";
    // The pair <> ends the conversion begun by >, so a is raised to A and b stays as typed.
    QTest::newRow("case stops") << ">L<>L;0;_"
                                << "ab"
                                << "Ab"
                                << "Ab";
    // The C++ string holds a single backslash, which turns A into a literal. It is displayed, but
    // Text() leaves it out because the second field is 0.
    QTest::newRow("escaped literal") << "\\A00;0;_"
                                     << "12"
                                     << "12"
                                     << "A12";
    // An empty mask means a plain edit: the dot is an ordinary character, and both results equal
    // the keys.
    QTest::newRow("no mask") << ""
                             << "x.y"
                             << "x.y"
                             << "x.y";
}

void tst_UiMaskEdit::typedKeysThroughTheMask() {
    QFETCH(QString, mask);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(QString, display);
    TMaskEdit edit(nullptr, "medTeste");
    edit.SetEditMask(mask);
    QCOMPARE(edit.EditMask(), mask);
    // Typing starts from the far left. In the escaped literal row that position holds the A, so
    // the first digit has to move past it.
    edit.setCursorPosition(0);
    // QTest sends the key events straight to the widget, so it needs neither focus nor a visible
    // window.
    QTest::keyClicks(&edit, keys);
    QCOMPARE(edit.Text(), text);
    QCOMPARE(edit.DisplayText(), display);
}

void tst_UiMaskEdit::changingTheMaskKeepsTheTypedCharacters_data() {
    QTest::addColumn<QString>("firstMask");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("secondMask");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("display");

    QTest::newRow("plain to cpf") << ""
                                  << "12345678901"
                                  << "000.000.000-00;0;_"
                                  << "12345678901"
                                  << "123.456.789-01";
    // The typed dots and dash must match up with the literals of the new mask and not use up digit
    // positions.
    QTest::newRow("plain with punctuation to cpf") << ""
                                                   << "123.456.789-01"
                                                   << "000.000.000-00;0;_"
                                                   << "12345678901"
                                                   << "123.456.789-01";
    // Eleven digits refill fourteen positions from the left: 12, 345, 678, then 901 and one blank,
    // with the last two positions blank.
    QTest::newRow("cpf to cnpj") << "000.000.000-00;0;_"
                                 << "12345678901"
                                 << "00.000.000/0000-00;0;_"
                                 << "12345678901"
                                 << "12.345.678/901_-__";
    QTest::newRow("typing mask to plain") << "99999999999999;0;_"
                                          << "1234"
                                          << ""
                                          << "1234"
                                          << "1234";
    // The slash that the first mask stores must not carry over, or it would stand in the way of
    // the four digits 1231.
    QTest::newRow("stored literals to not stored") << "00/00;1;_"
                                                   << "1231"
                                                   << "0000;0;_"
                                                   << "1231"
                                                   << "1231";
}

void tst_UiMaskEdit::changingTheMaskKeepsTheTypedCharacters() {
    QFETCH(QString, firstMask);
    QFETCH(QString, keys);
    QFETCH(QString, secondMask);
    QFETCH(QString, text);
    QFETCH(QString, display);
    TMaskEdit edit;
    edit.SetEditMask(firstMask);
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, keys);
    // The switch happens with the characters already typed, and both checks come after it, so they
    // see only what the second mask made of them.
    edit.SetEditMask(secondMask);
    QCOMPARE(edit.Text(), text);
    QCOMPARE(edit.DisplayText(), display);
}

void tst_UiMaskEdit::setTextTakesTheStoredValue_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("display");

    QTest::newRow("not stored") << "000.000.000-00;0;_"
                                << "12345678901"
                                << "12345678901"
                                << "123.456.789-01";
    // A typed digit that equals the next literal still goes into an input position.
    QTest::newRow("character equal to a literal") << "cc-c;0;_"
                                                  << "1-2"
                                                  << "1-2"
                                                  << "1--2";
    // When literals are stored, the assigned value contains them too, and the slash must fall on
    // the slash of the mask.
    QTest::newRow("stored") << "00/00;1;_"
                            << "12/34"
                            << "12/34"
                            << "12/34";
    // Case conversion applies to assigned text as well as to typed keys.
    QTest::newRow("upper-cased") << ">aaaa;0; "
                                 << "ab"
                                 << "AB"
                                 << "AB  ";
}

void tst_UiMaskEdit::setTextTakesTheStoredValue() {
    QFETCH(QString, mask);
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(QString, display);
    TMaskEdit edit;
    edit.SetEditMask(mask);
    // The mask must be set first, since the value is read by its rules.
    edit.SetText(value);
    QCOMPARE(edit.Text(), text);
    QCOMPARE(edit.DisplayText(), display);
}

void tst_UiMaskEdit::plainEditLimitsAndConvertsCase() {
    TMaskEdit edit;
    // Without a mask, length and case come from these two properties: e and f are refused, and the
    // rest is raised to ABCD.
    edit.SetMaxLength(4);
    edit.SetCharCase(TMaskEdit::CharCase::Upper);
    QTest::keyClicks(&edit, "abcdef");
    QCOMPARE(edit.Text(), QStringLiteral("ABCD"));
    edit.SetColor(Qt::yellow);
    QCOMPARE(edit.Color(), QColor(Qt::yellow));
}

void tst_UiMaskEdit::reportsEnterAndExit() {
    QWidget window;
    auto* edit = new TMaskEdit(&window);
    auto* other = new TMaskEdit(&window);
    QStringList log;
    connect(edit, &TMaskEdit::entered, this, [&] { log << "enter"; });
    connect(edit, &TMaskEdit::exited, this, [&] { log << "exit"; });
    window.show();
    window.activateWindow();
    // In an inactive window setFocus() only records the widget and sends no focus event, so the
    // signals would not come.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    other->setFocus();
    // The whole list is compared, so a repeated or missing signal fails as well as a wrong order.
    QCOMPARE(log, (QStringList{"enter", "exit"}));
}

namespace {

constexpr const char* kCpf = "000.000.000-00;0;_";
constexpr const char* kCnpj = "00.000.000/0000-00;0;_";

// Returns the result and leaves the check to the caller, because QVERIFY leaves only the function
// it is written in.
bool showActive(QWidget& window) {
    window.resize(300, 80);
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace

void tst_UiMaskEdit::maskSetOnEnterTakesWhatIsTypedAfterTab_data() {
    QTest::addColumn<QString>("before"); // the edit's mask and text before it is entered
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("display");

    QTest::newRow("empty plain edit, cpf") << ""
                                           << "" << kCpf << "12345678901"
                                           << "123.456.789-01";
    QTest::newRow("empty plain edit, cnpj") << ""
                                            << "" << kCnpj << "12345678000199"
                                            << "12.345.678/0001-99";
    // The keys must follow the text already there. If Tab left 123 selected or the cursor at the
    // start, the display would not begin with 123.
    QTest::newRow("typed before, cpf") << ""
                                       << "123" << kCpf << "45678901"
                                       << "123.456.789-01";
    // Setting an identical mask must not lose the four digits or move typing back to the start.
    QTest::newRow("same mask again") << kCpf << "1234" << kCpf << "5678901"
                                     << "123.456.789-01";
    QTest::newRow("typing mask to cpf") << "99999999999999;0;_"
                                        << "12345" << kCpf << "678901"
                                        << "123.456.789-01";
}

void tst_UiMaskEdit::maskSetOnEnterTakesWhatIsTypedAfterTab() {
    QFETCH(QString, before);
    QFETCH(QString, text);
    QFETCH(QString, mask);
    QFETCH(QString, keys);
    QFETCH(QString, display);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new TMaskEdit(&window, "medAntes");
    auto* edit = new TMaskEdit(&window, "medCliente");
    layout->addWidget(first);
    layout->addWidget(edit);
    edit->SetEditMask(before);
    edit->SetText(text);
    // The mask changes while the edit is being entered, so the cursor must still end up behind the
    // existing text once focus handling is done.
    connect(edit, &TMaskEdit::entered, this, [&] { edit->SetEditMask(mask); });
    QVERIFY(showActive(window));
    first->setFocus(Qt::TabFocusReason);
    // A real Tab key is used, so the edit is entered by way of the focus chain, where it follows
    // first.
    QTest::keyClick(first, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), edit);
    QTest::keyClicks(edit, keys);
    QCOMPARE(edit->DisplayText(), display);
    // Removing the literals yields the expected text only because the rows fill every position. A
    // partly filled row would leave underscores in it.
    QCOMPARE(edit->Text(), QString(display).remove(QRegularExpression("[./-]")));
}

void tst_UiMaskEdit::clickInTheBlankPartTypesAfterTheText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("focused"); // the click moves the focus in, or the edit had it already
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty, focus by the click") << "" << false << "12345678901"
                                               << "12345678901";
    QTest::newRow("empty, focused") << "" << true << "123"
                                    << "123";
    QTest::newRow("partly typed") << "1234" << true << "5678901"
                                  << "12345678901";
    QTest::newRow("partly typed, focus by the click") << "12" << false << "345"
                                                      << "12345";
}

void tst_UiMaskEdit::clickInTheBlankPartTypesAfterTheText() {
    QFETCH(QString, text);
    QFETCH(bool, focused);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new TMaskEdit(&window, "medOutro");
    auto* edit = new TMaskEdit(&window, "medCliente");
    layout->addWidget(other);
    layout->addWidget(edit);
    // The mask comes before the text, so 1234 is displayed as 123.4__.___-__ when the click
    // arrives.
    edit->SetEditMask(kCpf);
    edit->SetText(text);
    QVERIFY(showActive(window));
    (focused ? static_cast<QWidget*>(edit) : other)->setFocus(Qt::TabFocusReason);
    // Well inside the blanks, towards the right edge.
    const QPoint blanks(edit->width() - 30, edit->height() / 2);
    // The click lands far to the right of the text, yet typing must go on at the first blank: 1234
    // and then 5678901 give 12345678901.
    QTest::mouseClick(edit, Qt::LeftButton, {}, blanks);
    QCOMPARE(QApplication::focusWidget(), edit);
    QTest::keyClicks(edit, keys);
    QCOMPARE(edit->Text(), expected);
}

// Supplies main() with an application object and runs the private slots. The moc output is
// included below because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(tst_UiMaskEdit)
#include "tst_ui_maskedit.moc"
