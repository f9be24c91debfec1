#pragma once
// An Xvfb server of the test's own, so global key grabs and pointer moves of one test never
// reach another test running at the same time. Start it before the QApplication: it points
// DISPLAY at itself. The server ends with the object.
#include "tests/support/ServerChild.h"

#include <string>

namespace testsupport {

class PrivateXServer {
public:
    // `screenSpec` is Xvfb's "-screen 0" value, width x height x depth.
    explicit PrivateXServer(const std::string& screenSpec = "1920x1080x24");
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool Running() const { return !display_.empty(); }
    const std::string& Display() const { return display_; }

private:
    ServerChild server_;
    std::string display_;
};

} // namespace testsupport
