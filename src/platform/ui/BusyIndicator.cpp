#include "platform/ui/BusyIndicator.h"

#include "platform/session/Session.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace zul::ui {

namespace {

// A translucent sheet over the window with a framed message in its middle.
class BusyOverlay : public QWidget {
public:
    explicit BusyOverlay(QWidget* window)
        : QWidget(window) {
        setObjectName(QStringLiteral("aviBusy"));
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        setFocusPolicy(Qt::NoFocus);
        auto* layout = new QVBoxLayout(this);
        m_label = new QLabel(this);
        m_label->setObjectName(QStringLiteral("lblBusy"));
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setAutoFillBackground(true);
        m_label->setFrameShape(QFrame::Box);
        m_label->setMargin(16);
        QFont f = m_label->font();
        f.setBold(true);
        m_label->setFont(f);
        layout->addStretch();
        layout->addWidget(m_label, 0, Qt::AlignCenter);
        layout->addStretch();
    }

    void SetText(const QString& text) { m_label->setText(text); }
    QString Text() const { return m_label->text(); }

    // Takes what the window shows now, to darken it under the message: then the sheet is opaque
    // and painting it before a blocking call paints nothing under it (a translucent sheet would
    // repaint the whole window, its grids too, before every call). Without a raster backing
    // store the sheet stays translucent.
    void TakeBackground(QWidget* window) {
        m_background = QImage();
        QBackingStore* store = window->backingStore();
        const auto* image = store ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
        // Only a store of the window's present size.
        if (image && !image->isNull() && image->deviceIndependentSize().toSize() == window->size())
            m_background = image->copy();
        setAttribute(Qt::WA_OpaquePaintEvent, !m_background.isNull());
    }
    // Hides the sheet and lets its copy of the window go: the next showing takes a fresh one.
    void Hide() {
        hide();
        m_background = QImage();
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!m_background.isNull()) p.drawImage(QPoint(0, 0), m_background);
        p.fillRect(rect(), QColor(0, 0, 0, 60));
    }

private:
    QLabel* m_label = nullptr;
    QImage m_background;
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
        s.overlay->setGeometry(window->rect());
        if (!s.overlay->isVisible()) s.overlay->TakeBackground(window);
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
    if (s.overlay) s.overlay->Hide();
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
