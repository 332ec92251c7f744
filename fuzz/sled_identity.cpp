// Identity replies: a sled that must be asked who it is answers with the
// fuzzer's bytes as the reply data of its identity command. The connect
// either completes with the fields the reply holds or stays waiting; it
// never reads past the reply.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/ExternalAccessory/ExternalAccessory.h"
#include "Tavrix/Library/facade/Tavrix.h"
#include "Tavrix/Library/link/EAManager.h"
#include "Tavrix/Library/link/Varda.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// A sled that answers the identity query with given bytes and every other
// command with an empty success.
class IdentitySled : public EA::AccessoryFarEnd {
public:
    Bytes identity;
    std::shared_ptr<EA::AccessoryLink> link;
    Bytes held;

    void received(const std::string& protocol, std::span<const std::uint8_t> bytes) override {
        held.insert(held.end(), bytes.begin(), bytes.end());
        while (held.size() >= 6) {
            const std::size_t n = static_cast<std::size_t>(held[1]) << 8 | held[2];
            if (held.size() < n + 6) return;
            const std::uint8_t code = held[3];
            const bool ident = code == 0x01 && n >= 1 && held[6] == 0x05;
            held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(n + 6));
            Bytes data = ident ? identity : Bytes{0x00, 0x00, 0x00, 0x00};
            Bytes reply{0x00, 0, 0, code, 0x02, 0x00, 0x00, 0x00};
            reply.insert(reply.end(), data.begin(), data.end());
            const std::size_t m = reply.size() - 6;
            reply[1] = static_cast<std::uint8_t>(m >> 8);
            reply[2] = static_cast<std::uint8_t>(m);
            link->send(protocol, reply);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool once = [] {
        Dispatch::Clock::useVirtual();
        return true;
    }();
    (void)once;
    if (size > 2000) return 0;

    auto sled = std::make_shared<IdentitySled>();
    sled->identity.assign(data, data + size);
    EA::AccessoryInfo info;
    info.name = "VardaPro7";
    info.modelNumber = "OBCMR6";
    info.serialNumber = "SLD-0001";
    info.protocolStrings = {"com.tavrix.varda.pro.bar", "com.tavrix.varda.pro.msr"};
    // No firmware revision on the accessory: the sled is asked.
    sled->link = EA::AccessoryLink::create(info, sled);
    sled->link->attach();

    Tavrix& tavrix = Tavrix::sharedDevice();
    tavrix.connect();
    for (int i = 0; i < 300 && Varda::sharedDevice().connstate() != TVConnState::Connected; ++i) {
        Dispatch::drainMainQueue();
        Dispatch::Clock::advance(10ms);
    }
    if (Varda::sharedDevice().connstate() == TVConnState::Connected && !Varda::sharedDevice().firmwareRevision())
        __builtin_trap();
    tavrix.disconnect();
    sled->link->detach();
    for (int i = 0; i < 50 && EAManager::sharedManager().connected(); ++i) {
        Dispatch::drainMainQueue();
        Dispatch::Clock::advance(10ms);
    }
    Dispatch::drainMainQueue();
    return 0;
}
