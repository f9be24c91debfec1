#pragma once
// What the player reports. The application adapts it to a queued signal.
// Called on the thread of the player's sound server connection; the player never waits for
// the listener's thread, so an implementation must return promptly and must not call back
// into the player.
class IPlaybackListener {
public:
    virtual ~IPlaybackListener() = default;
    // The file has been played to its end (once per Play; not after Stop).
    virtual void OnPlaybackDone() = 0;
};
