#pragma once
// The busy indicator shown over a window around a blocking call. It is painted before the
// call starts (the call blocks the event loop) and is always removable.

#include <QString>
#include <functional>

class QWidget;

namespace zul::ui {

// Kinds of indicator, each with a text of its own; any other kind shows "Aguarde...".
inline constexpr int AviConectando = 0; // "Conectando ao servidor..."
inline constexpr int AviGravando = 1;   // "Gravando..."
inline constexpr int AviCarregando = 6; // "Carregando..."

// Shows the indicator of a kind over the window of `over` (null: the active window, else the
// host's main window); a non-empty text replaces the kind's own. Showing again replaces the text; one
// indicator at a time.
void ActiveShowAvi(QWidget* over, int kind, const QString& text = {});
// Hides the indicator; does nothing when none is shown.
void DeactiveShowAvi() noexcept;

// The text shown for a kind when no text is given.
QString ShowAviText(int kind);

// What tests and callers may ask of the indicator.
class BusyIndicator {
public:
    static bool IsVisible();
    static QString Text(); // empty while hidden
    // The overlay widget of the last window it was shown over (null when there was none).
    static QWidget* Widget();
    // Told of every show (visible true, with kind and text) and hide; null to stop.
    using Observer = std::function<void(bool visible, int kind, const QString& text)>;
    static void SetObserver(Observer observer);
};

// Shows the indicator for its lifetime, so that a call that raises still removes it.
class BusyScope {
public:
    BusyScope(QWidget* over, int kind, const QString& text = {});
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

} // namespace zul::ui
