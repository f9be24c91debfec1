#pragma once
// A D-Bus session bus of the test's own, so stand-ins for desktop services (a notification
// daemon, the desktop portal) never meet another test's. Start it before anything uses the
// session bus: it points DBUS_SESSION_BUS_ADDRESS at itself. The bus ends with the object.
#include "tests/support/ServerChild.h"

#include <string>

namespace testsupport {

class PrivateSessionBus {
public:
    PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool Running() const { return !address_.empty(); }
    const std::string& Address() const { return address_; }

private:
    ServerChild server_;
    std::string address_;
};

} // namespace testsupport
