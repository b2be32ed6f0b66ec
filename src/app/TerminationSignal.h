#pragma once

#include <QObject>

class QSocketNotifier;

namespace quillmar {

// Turns SIGTERM and SIGINT into an ordinary quit of the event loop, so the
// termination steps (pending saves among them) run as on a quit from the
// menu. The signal handler only writes a byte to a socket; the event loop
// reads it on the main thread. One instance per process.
class TerminationSignal : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

signals:
    void received();

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace quillmar
