#pragma once
// Stand-in of an accessory session: one protocol of one accessory, with an
// input and an output stream. Bytes the app writes reach the accessory's far
// end as written under this protocol; what the far end sends for the
// protocol arrives on the input stream.
#include <memory>
#include <string>

#include "Platform/ExternalAccessory/EAAccessory.h"
#include "Platform/ExternalAccessory/Stream.h"

namespace EA {

namespace detail {
struct SessionState;
}

class EASession {
public:
    // Opens a session; answers nothing when the accessory is not connected
    // any more or does not offer the protocol (exact, case-sensitive).
    static std::shared_ptr<EASession> initWithAccessory(const std::shared_ptr<EAAccessory>& accessory,
                                                        const std::string& protocolString);

    const std::shared_ptr<EAAccessory>& accessory() const { return accessory_; }
    const std::string& protocolString() const { return protocolString_; }
    const std::shared_ptr<InputStream>& inputStream() const { return input_; }
    const std::shared_ptr<OutputStream>& outputStream() const { return output_; }

    // Releasing the session closes its streams.
    ~EASession();
    EASession(const EASession&) = delete;
    EASession& operator=(const EASession&) = delete;

private:
    EASession() = default;
    std::shared_ptr<EAAccessory> accessory_;
    std::string protocolString_;
    std::shared_ptr<InputStream> input_;
    std::shared_ptr<OutputStream> output_;
};

}  // namespace EA
