#include "tests/support/PrivateXServer.h"

#include <cstdlib>

namespace testsupport {

// Xvfb writes the display number and a newline once it accepts connections.
PrivateXServer::PrivateXServer(const std::string& screenSpec)
    : server_("Xvfb", {"-displayfd", "{fd}", "-screen", "0", screenSpec, "-nolisten", "tcp"}) {
    if (!server_.ReadyLine().empty()) {
        display_ = ":" + server_.ReadyLine();
        setenv("DISPLAY", display_.c_str(), 1);
    }
}

} // namespace testsupport
