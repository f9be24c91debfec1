#include "tests/support/PrivateXServer.h"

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
PrivateXServer::PrivateXServer(const std::string& screenSpec) {
    const std::string xvfb = FindInPath("Xvfb");
    int fds[2];
    if (xvfb.empty() || pipe(fds) != 0) {
        return;
    }
    std::string fd = std::to_string(fds[1]);
    std::string screen = screenSpec;
    std::string displayFdFlag = "-displayfd", screenFlag = "-screen", zero = "0",
                nolisten = "-nolisten", tcp = "tcp";
    std::vector<char*> argv{const_cast<char*>(xvfb.c_str()),
                            displayFdFlag.data(),
                            fd.data(),
                            screenFlag.data(),
                            zero.data(),
                            screen.data(),
                            nolisten.data(),
                            tcp.data(),
                            nullptr};
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // The server ends with the test process however that ends, and never holds the test's
        // output open (a test runner would wait for it).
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
        execv(xvfb.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    // Xvfb writes the display number and a newline once it accepts connections.
    std::string number;
    pollfd poller{fds[0], POLLIN, 0};
    while (poll(&poller, 1, 20000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        return;
    }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
}

PrivateXServer::~PrivateXServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

} // namespace testsupport
