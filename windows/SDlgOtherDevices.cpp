#include "windows/SDlgOtherDevices.h"

#include "engine/PaLibrary.h"

InputDeviceSnapshot SDlgOtherDevices::Take() {
    InputDeviceSnapshot snapshot;
    const PaLibrary library;
    if (!library.Ok()) {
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
        if (deviceInfo == nullptr || deviceInfo->maxInputChannels < 1) {
            continue;
        }
        // Device names come in the system's narrow character set.
        snapshot.devices.push_back(InputDevice{QString::fromLocal8Bit(deviceInfo->name), device});
    }
    return snapshot;
}
