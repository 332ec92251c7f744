#pragma once
// What a driver of the accessory manager answers. The manager asks each
// registered driver about every accessory discovery finds; the connection
// (EAStream) reports to the driver that accepted it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class EAStream;

class EADriver {
public:
    virtual ~EADriver() = default;
    // During discovery: the protocols to open, in channel order, or none.
    virtual std::optional<std::vector<std::string>> accessoryShouldConnect(
        const std::string& name, const std::vector<std::string>& protocols) = 0;
    // Once the connection is open (on the discovery queue).
    virtual void accessoryConnected(const std::shared_ptr<EAStream>& stream) = 0;
    // On the main thread, when the connection closes.
    virtual void accessoryDisconnected(const std::shared_ptr<EAStream>& stream) = 0;
    // On the I/O thread, when bytes arrive on a channel: answers how many
    // bytes it consumed from the front of the buffer (0: wait for more).
    virtual std::size_t accessoryData(int channel, const std::uint8_t* buffer, std::size_t length) = 0;
};
