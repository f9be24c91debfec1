/*
 * Carries signals from the handler to the event loop through a socket pair. The constructor
 * publishes the write end in writeFd before it installs the handlers; the destructor first
 * restores the earlier handlers, then withdraws writeFd and only then closes the pair.
 */
#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The write end for the handler; -1 while no instance is installed.
std::atomic<int> writeFd{-1};

void OnSignal(int signalNumber) {
    // write may change errno while the interrupted code has yet to read its own value.
    const int saved = errno;
    const int fd = writeFd.load();
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signalNumber);
        // A full socket already holds a request to end; a lost byte changes nothing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // With another instance installed no pair is made, and this one stays inert.
    if (writeFd.load() >= 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0) {
        return;
    }
    writeFd.store(fds_[1]);
    notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::OnReadable);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls that can be restarted go on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &action, &previous_[i]);
    }
    installed_ = true;
}

TerminationSignals::~TerminationSignals() {
    if (installed_) {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            ::sigaction(kSignals[i], &previous_[i], nullptr);
        }
        writeFd.store(-1);
    }
    notifier_.reset(); // before the descriptor it watches is closed
    for (int& fd : fds_) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void TerminationSignals::OnReadable() {
    unsigned char numbers[16];
    ssize_t count = 0;
    // Drains the socket; being non-blocking, it ends the loop with -1 once empty instead of
    // holding up the event loop.
    while ((count = ::read(fds_[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            emit Received(numbers[i]);
        }
    }
}
