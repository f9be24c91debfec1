#include "tests/support/PrivateSessionBus.h"

#include <cstdlib>

namespace testsupport {

// The daemon writes its address and a newline once it accepts connections.
PrivateSessionBus::PrivateSessionBus()
    : server_("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address={fd}"}),
      address_(server_.ReadyLine()) {
    if (!address_.empty()) {
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
}

} // namespace testsupport
