#pragma once
// Turns SIGTERM and SIGINT into a Qt signal on the main thread (a socket pair written by the
// handler and watched by a QSocketNotifier), so that the server stops cleanly.

#include <QObject>

class QSocketNotifier;

namespace zul::server {

class SignalStop : public QObject {
    Q_OBJECT
public:
    explicit SignalStop(QObject* parent = nullptr);
    ~SignalStop() override;

signals:
    void Requested(int signalNumber);

private:
    void onReadable();
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace zul::server
