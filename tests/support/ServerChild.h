#pragma once
// A server program run for one test: a child that ends with the test process however that
// ends, never holds the test's output open (a test runner would wait for it), and writes one
// line to a pipe once it accepts connections (its address, its display number). The child
// is ended with the object.
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class ServerChild {
public:
    // Starts `program` (looked up in PATH) with `arguments`, in which "{fd}" stands for the
    // pipe's write end, and waits up to 20 s for the line.
    ServerChild(const std::string& program, std::vector<std::string> arguments);
    ~ServerChild();
    ServerChild(const ServerChild&) = delete;
    ServerChild& operator=(const ServerChild&) = delete;

    // The line the server wrote, without its newline; empty when it did not start.
    const std::string& ReadyLine() const { return line_; }

private:
    pid_t pid_ = -1;
    std::string line_;
};

} // namespace testsupport
