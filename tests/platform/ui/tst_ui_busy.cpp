// The busy indicator: its texts, painting before a blocking call and removal when the call fails.

#include "platform/core/Errors.h"
#include "platform/session/Session.h"
#include "platform/ui/BusyIndicator.h"

#include <QApplication>
#include <QWidget>
#include <QtTest>

using namespace zul::ui;

namespace {

// Counts paint events of the widgets of a name (the overlay's by default), wherever they are.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QString name = QStringLiteral("aviBusy"))
        : m_name(std::move(name)) {}
    int paints = 0;
    // Installed on the application, it sees the events of all widgets, so it can count for an
    // overlay that doesn't exist yet. Returning false lets each event go on to its widget, which
    // still paints.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->objectName() == m_name) ++paints;
        return false;
    }

private:
    QString m_name;
};

} // namespace

class tst_UiBusy : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void kindGivesTheText_data();
    void kindGivesTheText();
    void paintedBeforeTheBlockingCallRuns();
    void removingItRepaintsOnlyWhatItCovered();
    void scopeRemovesItWhenTheCallThrows();
    void showingAgainReplacesAndHidingTwiceIsHarmless();
    void worksWithoutAnyWindow();

private:
    QStringList m_log;
};

// Runs before each test and logs what the indicator reports, as "show 6 Carregando..." or just
// "hide". Tests compare the whole log, so an extra or missing report fails them too.
void tst_UiBusy::init() {
    m_log.clear();
    BusyIndicator::SetObserver([this](bool visible, int kind, const QString& text) {
        m_log << (visible ? QStringLiteral("show %1 %2").arg(kind).arg(text) : QStringLiteral("hide"));
    });
}

// Hides an indicator that a failed test left up, then removes the observer, which holds a pointer
// to this object.
void tst_UiBusy::cleanup() {
    DeactiveShowAvi();
    BusyIndicator::SetObserver(nullptr);
}

// An empty text lets the kind choose: 0, 6 and 1 have their own texts, and 3 gets the general
// "Aguarde...". A given text wins over that of the kind.
void tst_UiBusy::kindGivesTheText_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("connecting") << 0 << ""
                                << "Conectando ao servidor...";
    QTest::newRow("loading") << 6 << ""
                             << "Carregando...";
    QTest::newRow("saving") << 1 << ""
                            << "Gravando...";
    QTest::newRow("saving with text") << 1 << "Atualizando servidor..."
                                      << "Atualizando servidor...";
    QTest::newRow("other kind") << 3 << ""
                                << "Aguarde...";
}

void tst_UiBusy::kindGivesTheText() {
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QWidget window;
    window.show();
    ActiveShowAvi(&window, kind, text);
    QVERIFY(BusyIndicator::IsVisible());
    QCOMPARE(BusyIndicator::Text(), shown);
    QVERIFY(BusyIndicator::Widget() && BusyIndicator::Widget()->isVisible());
    // The indicator is a widget inside the given window and not a window of its own.
    QCOMPARE(BusyIndicator::Widget()->window(), &window);
    DeactiveShowAvi();
    QVERIFY(!BusyIndicator::IsVisible());
    // The widget still exists after hiding: it is only invisible, so it can be asked for its
    // state.
    QVERIFY(!BusyIndicator::Widget()->isVisible());
    QCOMPARE(m_log, (QStringList{QStringLiteral("show %1 %2").arg(kind).arg(shown), "hide"}));
}

void tst_UiBusy::paintedBeforeTheBlockingCallRuns() {
    QWidget window;
    window.resize(300, 200);
    window.show();
    // Qt paints nothing in a window that isn't exposed yet, so the count would stay at 0 without
    // this wait.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    // Starts at -1, so the final check can't pass unless the value was taken inside the scope.
    int paintsWhenTheCallStarts = -1;
    {
        BusyScope busy(&window, 0);
        // The blocking call would start here, with no event loop running.
        paintsWhenTheCallStarts = counter.paints;
        // The geometry is in the window's coordinates, so it can be compared directly with the
        // window's own rectangle.
        const QRect box = BusyIndicator::Widget()->geometry();
        QVERIFY(window.rect().contains(box));
        QCOMPARE(box.center(), window.rect().center());
    }
    qApp->removeEventFilter(&counter);
    QVERIFY(paintsWhenTheCallStarts > 0);
}

// The indicator covers only the middle of the window: once it is gone, what it covered is painted
// again and the rest of the window is not, however much of it lay under an indicator before.
void tst_UiBusy::removingItRepaintsOnlyWhatItCovered() {
    QWidget window;
    window.resize(400, 300);
    QWidget* corner = new QWidget(&window);
    corner->setObjectName(QStringLiteral("corner"));
    corner->setGeometry(0, 0, 40, 40);
    QWidget* middle = new QWidget(&window);
    middle->setObjectName(QStringLiteral("middle"));
    // In a window of 400 by 300 this gives a 200 by 100 area at (100, 100), across the centre
    // where the indicator appears. The corner widget lies well outside it.
    middle->setGeometry(window.rect().adjusted(100, 100, -100, -100));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Lets the paints of the first showing finish before counting starts, or they would be counted
    // for the corner.
    QCoreApplication::processEvents();
    PaintCounter cornerPaints(QStringLiteral("corner"));
    PaintCounter middlePaints(QStringLiteral("middle"));
    qApp->installEventFilter(&cornerPaints);
    qApp->installEventFilter(&middlePaints);
    {
        BusyScope busy(&window, 6);
        // These two checks confirm the layout the test depends on: the middle widget is covered
        // and the corner is not.
        QVERIFY(middle->geometry().intersects(BusyIndicator::Widget()->geometry()));
        QVERIFY(!corner->geometry().intersects(BusyIndicator::Widget()->geometry()));
    }
    // Repaints caused by the removal may still be queued, so they are delivered while the filters
    // are in place.
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&middlePaints);
    qApp->removeEventFilter(&cornerPaints);
    QVERIFY(middlePaints.paints > 0);
    QCOMPARE(cornerPaints.paints, 0);
}

void tst_UiBusy::scopeRemovesItWhenTheCallThrows() {
    QWidget window;
    window.show();
    bool visibleDuringTheCall = false;
    try {
        BusyScope busy(&window, 1, QStringLiteral("Atualizando servidor..."));
        visibleDuringTheCall = BusyIndicator::IsVisible();
        // Unwinding runs the destructor of the scope before the handler is entered, and that is
        // what hides the indicator. No code in the handler does it.
        throw zul::EServerError(QStringLiteral("Conexão recusada."));
    } catch (const zul::Exception&) {
    }
    QVERIFY(visibleDuringTheCall);
    QVERIFY(!BusyIndicator::IsVisible());
    QVERIFY(!BusyIndicator::Widget()->isVisible());
    QCOMPARE(m_log, (QStringList{"show 1 Atualizando servidor...", "hide"}));
}

// Showing on a second window moves the indicator there without a hide in between, so the log has
// two shows in a row. The second hide finds nothing visible and reports nothing, which leaves a
// single "hide".
void tst_UiBusy::showingAgainReplacesAndHidingTwiceIsHarmless() {
    QWidget first;
    QWidget second;
    first.show();
    second.show();
    ActiveShowAvi(&first, 0);
    ActiveShowAvi(&second, 6);
    QCOMPARE(BusyIndicator::Widget()->window(), &second);
    QCOMPARE(first.findChildren<QWidget*>(QStringLiteral("aviBusy")).size(), 0);
    DeactiveShowAvi();
    DeactiveShowAvi();
    QCOMPARE(m_log, (QStringList{"show 0 Conectando ao servidor...", "show 6 Carregando...", "hide"}));
}

// With no parent given and the session reset, the indicator must still count as visible within the
// scope and report its show and hide as usual.
void tst_UiBusy::worksWithoutAnyWindow() {
    zul::session::Session::Instance().Reset();
    {
        BusyScope busy(nullptr, 6);
        QVERIFY(BusyIndicator::IsVisible());
    }
    QVERIFY(!BusyIndicator::IsVisible());
    QCOMPARE(m_log, (QStringList{"show 6 Carregando...", "hide"}));
}

QTEST_MAIN(tst_UiBusy)
#include "tst_ui_busy.moc"
