/*
 * Carries SIGTERM and SIGINT from signal context into the event loop through a socket pair. The
 * handler writes to sockets[0], the notifier wakes on sockets[1], and its lambda emits received().
 */
#include "app/TerminationSignal.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmar {

namespace {

int sockets[2] = {-1, -1};

void handleSignal(int) {
    const char byte = 1;
    // Nothing can be done about a full socket here; one byte is enough.
    [[maybe_unused]] const ssize_t written = ::write(sockets[0], &byte, 1);
}

} // namespace

TerminationSignal::TerminationSignal(QObject* parent)
    : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        return;
    }
    notifier_ = new QSocketNotifier(sockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        // Takes one byte per activation; a second signal's byte keeps the socket readable, so the
        // notifier fires again.
        [[maybe_unused]] const ssize_t read = ::read(sockets[1], &byte, 1);
        emit received();
    });
    struct sigaction action = {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

TerminationSignal::~TerminationSignal() {
    if (notifier_) {
        // Default handling returns before the sockets close, so no later signal makes the handler
        // write to a closed descriptor.
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        ::close(sockets[0]);
        ::close(sockets[1]);
        sockets[0] = sockets[1] = -1;
    }
}

} // namespace quillmar
