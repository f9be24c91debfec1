#include "tests/support/PrivateSessionBus.h"

#include "tests/support/ProgramPath.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

PrivateSessionBus::PrivateSessionBus() {
    const std::string daemon = FindInPath("dbus-daemon");
    int fds[2];
    if (daemon.empty() || pipe(fds) != 0) {
        return;
    }
    std::string session = "--session", nofork = "--nofork", nopid = "--nopidfile",
                print = "--print-address=" + std::to_string(fds[1]);
    std::vector<char*> argv{const_cast<char*>(daemon.c_str()),
                            session.data(),
                            nofork.data(),
                            nopid.data(),
                            print.data(),
                            nullptr};
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // The bus ends with the test process and keeps off its output.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(1);
        }
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        close(fds[0]);
        execv(daemon.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    // The daemon writes its address and a newline once it accepts connections.
    std::string address;
    pollfd poller{fds[0], POLLIN, 0};
    while (poll(&poller, 1, 20000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        address += c;
    }
    close(fds[0]);
    if (address.empty()) {
        return;
    }
    address_ = address;
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

} // namespace testsupport
