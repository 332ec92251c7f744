#pragma once
// The connection state of the sled and of the facade. Delegates receive it as
// its number (connectionState(0, 1 or 2)).
enum class TVConnState : int {
    Disconnected = 0,  // not connecting: connect() was not called or disconnect() was
    Connecting = 1,    // waiting for a sled to appear and identify
    Connected = 2,     // identified and set up; commands reach the sled
};

constexpr int toInt(TVConnState state) { return static_cast<int>(state); }
