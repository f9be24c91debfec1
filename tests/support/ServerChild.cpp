/*
 * Forks a server, passes it a pipe's write end by number and collects the line it writes there.
 * The destructor asks it to end with SIGTERM and reaps it.
 */
#include "tests/support/ServerChild.h"

#include "tests/support/ProgramPath.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

ServerChild::ServerChild(const std::string& program, std::vector<std::string> arguments) {
    const std::string path = FindInPath(program);
    int fds[2];
    if (path.empty() || pipe(fds) != 0) {
        return;
    }
    for (std::string& argument : arguments) {
        if (const auto at = argument.find("{fd}"); at != std::string::npos) {
            argument.replace(at, 4, std::to_string(fds[1]));
        }
    }
    // Built before the fork so that the child allocates no memory before execv; the pointers refer
    // to strings that outlive the call.
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent pid reveals that.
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
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    // With the parent's copy closed, a server that exits without a line gives end of file instead
    // of a full timeout.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    pollfd poller{fds[0], POLLIN, 0};
    while (poll(&poller, 1, 20000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        line_ += c;
    }
    close(fds[0]);
}

ServerChild::~ServerChild() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

} // namespace testsupport
