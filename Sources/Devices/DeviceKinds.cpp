#include "Sources/Devices/DeviceKinds.h"

#include <map>
#include <mutex>
#include <vector>

#include "Platform/UIKit/UIDevice.h"
#include "Sources/Adapter/BlueSnapSmart.h"
#include "Sources/Nfc/NFCReader.h"
#include "Sources/Printer/SelvoranPrinterDevice.h"
#include "Sources/Reader/QRFMini.h"
#include "Sources/Sled/cVardaOmnira.h"

namespace {

// The kinds built into the plug-in, one line each naming the device class's
// own descriptor.
std::vector<DeviceKind> builtInKinds() {
    std::vector<DeviceKind> kinds;
    kinds.push_back(cVardaOmnira::deviceKind());
    kinds.push_back(QRFMini::deviceKind());
    kinds.push_back(SelvoranPrinterDevice::deviceKind());
    kinds.push_back(BlueSnapSmart::deviceKind());
    kinds.push_back(NFCReader::deviceKind());
    return kinds;
}

struct KindTable {
    std::mutex mutex;
    std::map<DeviceType, DeviceKind> kinds;

    void reset() {
        std::lock_guard<std::mutex> lock(mutex);
        kinds.clear();
        for (DeviceKind& k : builtInKinds())
            if (k.type != DeviceType::All) kinds[k.type] = std::move(k);
    }
};

KindTable& table() {
    static KindTable* t = [] {
        auto* created = new KindTable;  // lives for the process, never destroyed
        created->reset();
        return created;
    }();
    return *t;
}

// The major number of a version text such as "13.0" or "10.3.1"; 0 when the
// text does not start with one.
long majorVersion(const std::string& text) {
    long major = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        if (major < 1000000) major = major * 10 + (c - '0');
    }
    return major;
}

}  // namespace

namespace DeviceKinds {

void registerKind(DeviceKind kind) {
    if (kind.type == DeviceType::All) return;
    KindTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.kinds[kind.type] = std::move(kind);
}

void unregisterKind(DeviceType type) {
    KindTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.kinds.erase(type);
}

std::optional<DeviceKind> kind(DeviceType type) {
    KindTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.kinds.find(type);
    if (it == t.kinds.end()) return std::nullopt;
    return it->second;
}

void resetForTesting() { table().reset(); }

bool systemSupportsNFCReading() {
    // 11.0.0 or later: every minor and patch number of 11 qualifies.
    return majorVersion(UIKit::UIDevice::currentDevice().systemVersion()) >= 11;
}

}  // namespace DeviceKinds
