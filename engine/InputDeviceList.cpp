#include "engine/InputDeviceList.h"

#include "engine/DeviceDiscovery.h"
#include "engine/PaLibrary.h"
#include "engine/PaLock.h"
#include "engine/PulseSourceList.h"

#include <cstring>

namespace {

// The PortAudio input that reads the sound server: ALSA's "pulse" device, otherwise the
// default input (which the sound server's ALSA configuration routes to it as well).
int ServerInputDevice() {
    const PaHostApiIndex alsa = Pa_HostApiTypeIdToHostApiIndex(paALSA);
    const PaHostApiInfo* info = alsa >= 0 ? Pa_GetHostApiInfo(alsa) : nullptr;
    for (int i = 0; info != nullptr && i < info->deviceCount; ++i) {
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

InputDeviceChoices ListInputDevices() {
    InputDeviceChoices snapshot;
    const std::vector<PulseSourceInfo> sources =
        PulseSourceList::Take(DeviceDiscovery::kServerTimeoutMs);
    const PaLibrary library;
    if (!sources.empty()) {
        // The microphone is recorded from its source by name; the device index only keeps the
        // stored microphone device meaningful.
        snapshot.serverSources = true;
        if (library.Ok()) {
            // A recording may stop on the engine's worker meanwhile.
            const PaLock lock;
            snapshot.defaultInput = ServerInputDevice();
        }
        for (const PulseSourceInfo& source : sources) {
            snapshot.devices.push_back(
                InputDeviceChoice{source.description, snapshot.defaultInput, source.name});
        }
        return snapshot;
    }
    if (!library.Ok()) {
        return snapshot;
    }
    const PaLock lock;
    const PaHostApiIndex hostApi = Pa_GetDefaultHostApi();
    const PaHostApiInfo* info = hostApi >= 0 ? Pa_GetHostApiInfo(hostApi) : nullptr;
    if (info == nullptr) {
        return snapshot;
    }
    snapshot.defaultInput = info->defaultInputDevice >= 0 ? info->defaultInputDevice : -1;
    for (int i = 0; i < info->deviceCount; ++i) {
        const PaDeviceIndex device = Pa_HostApiDeviceIndexToDeviceIndex(hostApi, i);
        const PaDeviceInfo* deviceInfo = device >= 0 ? Pa_GetDeviceInfo(device) : nullptr;
        if (deviceInfo == nullptr || deviceInfo->maxInputChannels < 1) {
            continue;
        }
        // Device names come in the system's narrow character set.
        snapshot.devices.push_back(InputDeviceChoice{deviceInfo->name, device, std::string()});
    }
    return snapshot;
}
