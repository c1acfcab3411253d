#include "platform/ui/BusyIndicator.h"

#include "platform/session/Session.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace zul::ui {

namespace {

// A framed message in the middle of the window. It covers only its own rectangle: painting it
// before a blocking call paints little, and removing it afterwards leaves the rest of the window
// as it was (a sheet over the whole window would have all of it painted again after each call).
class BusyOverlay : public QFrame {
public:
    explicit BusyOverlay(QWidget* window)
        : QFrame(window) {
        setObjectName(QStringLiteral("aviBusy"));
        setFocusPolicy(Qt::NoFocus);
        setAutoFillBackground(true);
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(2);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        m_label = new QLabel(this);
        m_label->setObjectName(QStringLiteral("lblBusy"));
        m_label->setAlignment(Qt::AlignCenter);
        QFont f = m_label->font();
        f.setBold(true);
        m_label->setFont(f);
        layout->addWidget(m_label);
    }

    void SetText(const QString& text) { m_label->setText(text); }

    // Centred over the window, no larger than it.
    void Place(const QWidget* window) {
        QRect r(QPoint(0, 0), sizeHint().boundedTo(window->size()));
        r.moveCenter(window->rect().center());
        setGeometry(r);
    }

private:
    QLabel* m_label = nullptr;
};

struct BusyState {
    QPointer<BusyOverlay> overlay;
    bool visible = false;
    QString text;
    BusyIndicator::Observer observer;
};

BusyState& state() {
    static BusyState s;
    return s;
}

QWidget* windowFor(QWidget* over) {
    if (over) return over->window();
    if (QWidget* active = QApplication::activeWindow()) return active;
    return zul::session::Session::Instance().MainWindow();
}

} // namespace

QString ShowAviText(int kind) {
    switch (kind) {
    case AviConectando:
        return QStringLiteral("Conectando ao servidor...");
    case AviGravando:
        return QStringLiteral("Gravando...");
    case AviCarregando:
        return QStringLiteral("Carregando...");
    default:
        break;
    }
    return QStringLiteral("Aguarde...");
}

void ActiveShowAvi(QWidget* over, int kind, const QString& text) {
    BusyState& s = state();
    s.text = text.isEmpty() ? ShowAviText(kind) : text;
    s.visible = true;
    QWidget* window = windowFor(over);
    if (s.overlay && s.overlay->parentWidget() != window) delete s.overlay.data();
    if (window) {
        if (!s.overlay) s.overlay = new BusyOverlay(window);
        s.overlay->SetText(s.text);
        s.overlay->Place(window);
        s.overlay->show();
        s.overlay->raise();
        // The call that follows blocks the event loop: paint now, without handling any input.
        if (window->isVisible()) s.overlay->repaint();
    }
    if (s.observer) s.observer(true, kind, s.text);
}

void DeactiveShowAvi() noexcept {
    BusyState& s = state();
    if (!s.visible) return;
    s.visible = false;
    s.text.clear();
    if (s.overlay) s.overlay->hide();
    if (s.observer) {
        try {
            s.observer(false, -1, QString());
        } catch (...) {
            // Removing the indicator must not fail because an observer did.
        }
    }
}

bool BusyIndicator::IsVisible() {
    return state().visible;
}

QString BusyIndicator::Text() {
    return state().text;
}

QWidget* BusyIndicator::Widget() {
    return state().overlay;
}

void BusyIndicator::SetObserver(Observer observer) {
    state().observer = std::move(observer);
}

BusyScope::BusyScope(QWidget* over, int kind, const QString& text) {
    ActiveShowAvi(over, kind, text);
}

BusyScope::~BusyScope() {
    DeactiveShowAvi();
}

} // namespace zul::ui
