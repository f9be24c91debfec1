/*
 * Discover turns one AskServer snapshot of the shared session's model into the devices to record,
 * a chosen source displacing the default.
 */
#include "engine/DeviceDiscovery.h"

#include "engine/SoundServer.h"

#include <utility>

DiscoveredDevices DeviceDiscovery::Discover(const std::string& chosenSource) {
    DiscoveredDevices found;
    found.requestedSource = chosenSource;
    ServerDevices server = AskServer(kServerTimeoutMs, chosenSource);
    found.monitor = std::move(server.monitor);
    if (server.chosen) {
        // Copy the name before the next line moves the source away.
        found.microphoneSource = server.chosen->name;
        found.serverSource = std::move(server.chosen);
    } else {
        found.serverSource = std::move(server.source);
    }
    return found;
}

DeviceDiscovery::ServerDevices DeviceDiscovery::AskServer(int timeoutMs,
                                                          const std::string& chosenSource) {
    ServerDevices devices;
    const std::shared_ptr<SoundServer> server = SoundServer::Acquire();
    // Each wait gets the full timeout, so 3000 ms can reach about 6 s. On failure all three stay
    // empty, and a chosen name then counts as gone.
    if (!server->WaitConnected(timeoutMs) || !server->Sync(timeoutMs)) {
        return devices;
    }
    const ServerStreams& model = server->Model();
    devices.monitor = model.DefaultSinkMonitor();
    devices.source = model.DefaultSourceInfo();
    devices.chosen = model.SourceNamed(chosenSource);
    return devices;
}
