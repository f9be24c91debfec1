/*
 * Asks the sound server for its sources first and turns to PortAudio's default host API when the
 * server lists none or no PortAudio input is found to read them. Names are copied into the
 * snapshot's own strings, so the result stays valid after the library object is gone.
 */
#include "windows/SDlgOtherDevices.h"

#include "engine/DeviceDiscovery.h"
#include "engine/PaLibrary.h"
#include "engine/PaLock.h"
#include "engine/PulseSourceList.h"

#include <cstring>

namespace {

// The PortAudio input that reads the sound server: ALSA's "pulse" device, otherwise the
// default input (which the sound server's ALSA configuration routes to it as well).
int ServerInputDevice() {
    // A negative index means PortAudio has no ALSA host API; info then stays null, the loop is
    // skipped and the default input is tried.
    const PaHostApiIndex alsa = Pa_HostApiTypeIdToHostApiIndex(paALSA);
    const PaHostApiInfo* info = alsa >= 0 ? Pa_GetHostApiInfo(alsa) : nullptr;
    for (int i = 0; info != nullptr && i < info->deviceCount; ++i) {
        // The loop counts within ALSA, while Pa_GetDeviceInfo and the result need PortAudio's
        // global index.
        const PaDeviceIndex device = Pa_HostApiDeviceIndexToDeviceIndex(alsa, i);
        const PaDeviceInfo* deviceInfo = device >= 0 ? Pa_GetDeviceInfo(device) : nullptr;
        if (deviceInfo != nullptr && deviceInfo->maxInputChannels > 0 && deviceInfo->name &&
            std::strcmp(deviceInfo->name, "pulse") == 0) {
            return device;
        }
    }
    const PaDeviceIndex fallback = Pa_GetDefaultInputDevice();
    return fallback >= 0 ? fallback : -1;
}

} // namespace

InputDeviceSnapshot SDlgOtherDevices::Take() {
    InputDeviceSnapshot snapshot;
    const PaLibrary library;
    if (!library.Ok()) {
        return snapshot;
    }
    // Queried before the PortAudio lock is taken, so a slow server does not keep the lock's other
    // users waiting.
    const std::vector<PulseSourceInfo> sources =
        PulseSourceList::Take(DeviceDiscovery::kServerTimeoutMs);
    // A recording may stop (and close its PortAudio streams) on the engine's worker now.
    const PaLock lock;
    const int serverDevice = sources.empty() ? -1 : ServerInputDevice();
    if (serverDevice >= 0) {
        snapshot.serverSources = true;
        snapshot.defaultInput = serverDevice;
        // Every entry carries the same device index, so only sourceName tells them apart: two
        // sources read through device 5 both have deviceIndex 5.
        for (const PulseSourceInfo& source : sources) {
            snapshot.devices.push_back(InputDevice{QString::fromStdString(source.description),
                                                   serverDevice,
                                                   QString::fromStdString(source.name)});
        }
        return snapshot;
    }
    const PaHostApiIndex hostApi = Pa_GetDefaultHostApi();
    const PaHostApiInfo* info = hostApi >= 0 ? Pa_GetHostApiInfo(hostApi) : nullptr;
    if (info == nullptr) {
        return snapshot;
    }
    snapshot.defaultInput = info->defaultInputDevice >= 0 ? info->defaultInputDevice : -1;
    for (int i = 0; i < info->deviceCount; ++i) {
        const PaDeviceIndex device = Pa_HostApiDeviceIndexToDeviceIndex(hostApi, i);
        const PaDeviceInfo* deviceInfo = device >= 0 ? Pa_GetDeviceInfo(device) : nullptr;
        // Output-only devices are skipped, so a position in the list is not a device index.
        if (deviceInfo == nullptr || deviceInfo->maxInputChannels < 1) {
            continue;
        }
        // Device names come in the system's narrow character set.
        snapshot.devices.push_back(
            InputDevice{QString::fromLocal8Bit(deviceInfo->name), device, QString()});
    }
    return snapshot;
}
