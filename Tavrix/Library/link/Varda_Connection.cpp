// The sled component's life: accepting and identifying a sled, the
// connection state and its delivery, the set-up at each connect and the
// feature query.
#include <pthread.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Tavrix/Library/link/EAManager.h"
#include "Tavrix/Library/link/EAStream.h"
#include "Tavrix/Library/link/EmsrCommands.h"
#include "Tavrix/Library/link/Varda.h"
#include "Tavrix/Library/misc/TVSleep.h"
#include "Tavrix/Library/misc/TVUNIGlobals.h"

namespace {

using namespace std::chrono_literals;

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Sled names taken with the protocols they offer.
constexpr const char* kKnownNames[] = {
    "varda5", "vardapro5", "vardapro6", "vardatab",    "vardamedical", "omnirax",   "vardatabmini",
    "vardal", "vardaimed", "vardapro7", "varda pro 7", "vardadbs",     "vardabp50",
};

// The leading integer of a text (0 when there is none).
int integerValue(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

}  // namespace

Varda& Varda::sharedDevice() { return *sharedPointer(); }

std::shared_ptr<Varda> Varda::sharedPointer() {
    static std::shared_ptr<Varda> instance = [] {
        std::shared_ptr<Varda> v(new Varda());
        v->init(v);
        return v;
    }();
    return instance;
}

Varda::Varda() = default;
Varda::~Varda() = default;

void Varda::init(const std::shared_ptr<Varda>& self) {
    EAManager::sharedManager().setDelegate(self);
    emsrSetCallbacks(this, [this](std::span<const std::uint8_t> request, std::uint8_t* reply, std::size_t capacity,
                                  int) { return emsrCommand(request, reply, capacity); });
}

void Varda::setDelegate(const std::shared_ptr<VardaDelegate>& delegate) {
    std::lock_guard lock(stateLock_);
    if (delegates_.empty()) delegates_.push_back(delegate);
    else delegates_[0] = delegate;
}

std::shared_ptr<VardaDelegate> Varda::delegate() const {
    std::lock_guard lock(stateLock_);
    return delegates_.empty() ? nullptr : delegates_.front();
}

std::vector<std::shared_ptr<VardaDelegate>> Varda::delegates() const {
    std::lock_guard lock(stateLock_);
    return delegates_;
}

std::optional<std::string> Varda::deviceName() const {
    std::lock_guard lock(stateLock_);
    return deviceName_;
}
std::optional<std::string> Varda::deviceModel() const {
    std::lock_guard lock(stateLock_);
    return deviceModel_;
}
std::optional<std::string> Varda::firmwareRevision() const {
    std::lock_guard lock(stateLock_);
    return firmwareRevision_;
}
std::optional<std::string> Varda::hardwareRevision() const {
    std::lock_guard lock(stateLock_);
    return hardwareRevision_;
}
std::optional<std::string> Varda::serialNumber() const {
    std::lock_guard lock(stateLock_);
    return serialNumber_;
}
std::optional<double> Varda::idleTimeoutSeconds() const {
    std::lock_guard lock(stateLock_);
    return idleTimeout_;
}
std::shared_ptr<EAStream> Varda::eaStream() const {
    std::lock_guard lock(stateLock_);
    return eaStream_;
}

std::optional<std::vector<std::string>> Varda::accessoryShouldConnect(const std::string& name,
                                                                      const std::vector<std::string>& protocols) {
    if (connstate_ == TVConnState::Disconnected) return std::nullopt;
    lamVarda_ = std::any_of(protocols.begin(), protocols.end(),
                            [](const std::string& p) { return p.starts_with(kProtocolUpdater); });
    std::vector<std::string> answer{kProtocolBar, kProtocolMsr};
    if (protocols.size() == 1) answer = {kProtocolBar};

    const std::string lower = lowered(name);
    for (const char* known : kKnownNames) {
        if (lower.starts_with(known)) {
            nChannels_ = lamVarda_ ? 1 : static_cast<int>(protocols.size());
            return answer;
        }
    }
    if ((lower.starts_with("varda") || lower.starts_with("r-pay")) && protocols.size() == 2) {
        nChannels_ = lamVarda_ ? 1 : 2;
        return answer;
    }
    return std::nullopt;
}

void Varda::accessoryConnected(const std::shared_ptr<EAStream>& stream) {
    std::string name, firmware;
    bool previousLost = false;
    {
        std::lock_guard lock(stateLock_);
        // A sled plugged back at once may be taken again before the close of
        // its earlier connection has reached us: that link is lost now, and
        // its close, when it comes, finds another connection and does nothing.
        if (eaStream_ && eaStream_ != stream) {
            eaStreamConnected_ = false;
            auto expected = TVConnState::Connected;
            previousLost = connstate_.compare_exchange_strong(expected, TVConnState::Connecting);
        }
        eaStream_ = stream;
        deviceName_ = stream->deviceName();
        deviceModel_ = stream->deviceModel();
        firmwareRevision_ = stream->firmwareRevision();
        hardwareRevision_ = stream->hardwareRevision();
        serialNumber_ = stream->serialNumber();
        name = *deviceName_;
        firmware = *firmwareRevision_;
    }
    if (previousLost) stateChanged(TVConnState::Connecting);
    firmwareUpdate_ = false;
    fwVer_ = 0;

    if (name.empty() || lamVarda_ || firmware.empty()) {
        connstate_ = TVConnState::Connected;  // the writer accepts commands only when connected; nothing is notified
        const double previous = kResponseTimeoutSeconds_;
        kResponseTimeoutSeconds_ = 1.0;
        const auto ident = sysGetIdent(nullptr);
        kResponseTimeoutSeconds_ = static_cast<double>(static_cast<long>(previous));
        // The query's own failure may already have taken the link down.
        auto expected = TVConnState::Connected;
        connstate_.compare_exchange_strong(expected, TVConnState::Connecting);
        // Without a full identity (serial, -, name, model, firmware) the
        // connect ends here: the sled stays waiting with its stream open.
        if (!ident || ident->size() < 5) return;
        std::lock_guard lock(stateLock_);
        serialNumber_ = (*ident)[0];
        deviceName_ = (*ident)[2];
        deviceModel_ = (*ident)[3];
        firmwareRevision_ = (*ident)[4];
        hardwareRevision_ = "1.0.0";
        firmware = *firmwareRevision_;
    }

    const auto parts = split(firmware, '.');
    const std::size_t i = parts.size() > 3 ? 1 : 0;
    const int major = i < parts.size() ? integerValue(parts[i]) : 0;
    const int minor = i + 1 < parts.size() ? integerValue(parts[i + 1]) : 0;
    fwVer_ = major * 1000 + minor % 1000;
    char head[32];
    std::snprintf(head, sizeof head, "%d.%02d.", major, minor);
    {
        std::lock_guard lock(stateLock_);
        firmwareRevision_ = head + (i + 2 < parts.size() ? parts[i + 2] : std::string("0"));
    }

    bool connected = false;
    {
        // A connection whose close has already been handled is not connected.
        std::lock_guard lock(stateLock_);
        if (eaStream_ == stream) {
            eaStreamConnected_ = true;
            connected = connstate_.exchange(TVConnState::Connected) != TVConnState::Connected;
        }
    }
    if (connected) stateChanged(TVConnState::Connected);
}

void Varda::accessoryDisconnected(const std::shared_ptr<EAStream>& stream) {
    bool lost = false;
    {
        // The stream is forgotten and the state left in one step, so that a
        // new connection being taken meanwhile is not set back to waiting.
        std::lock_guard lock(stateLock_);
        if (eaStream_ && stream && eaStream_ != stream) return;  // an older connection closing late
        eaStream_.reset();
        deviceName_.reset();
        deviceModel_.reset();
        firmwareRevision_.reset();
        hardwareRevision_.reset();
        serialNumber_.reset();
        eaStreamConnected_ = false;
        auto expected = TVConnState::Connected;
        lost = connstate_.compare_exchange_strong(expected, TVConnState::Connecting);
    }
    replySignal_.signal();
    if (lost) stateChanged(TVConnState::Connecting);
}

void Varda::tavrixconnect() {
    if (connstate_ == TVConnState::Disconnected) setConnState(TVConnState::Connecting);
}

void Varda::disconnect() {
    setConnState(TVConnState::Disconnected);
    if (eaStreamConnected_) {
        if (auto stream = eaStream()) stream->disconnect();
        std::lock_guard lock(stateLock_);
        eaStream_.reset();
    }
}

bool Varda::isPresent() const {
    if (connstate_ == TVConnState::Connected) return true;
    return EAManager::sharedManager().isAccessoryPresent("Varda");
}

std::optional<std::vector<std::string>> Varda::sysGetIdent(LibError* error) {
    const std::uint8_t data[] = {VardaPacket::SystemFunction::kIdentity};
    auto reply = sendCommand(0, VardaPacket::Command::kSystem, data, error);
    if (!reply) return std::nullopt;
    auto text = tvAsciiText(*reply);
    if (!text) {
        setLibError(error, TVUNIGlobals::makeError(TVErrors::kTimeout, "Invalid data received"));
        return std::nullopt;
    }
    return split(*text, '|');
}

void Varda::setConnState(TVConnState state) {
    if (connstate_.exchange(state) == state) return;
    stateChanged(state);
}

void Varda::stateChanged(TVConnState state) {
    btFeature_ = 0;
    replySignal_.signal();
    if (state == TVConnState::Connected) runSetup();
    notifyConnState(state);
}

void Varda::runSetup() {
    joinResetRequested_ = true;
    tvSleep(100ms);
    const int feature0 = getSupportedFeature(0, nullptr);
    if (feature0 != 0) {
        msSetCardDataMode(0, nullptr);
        msEnable(nullptr);
    }
    if (feature0 & 4) {
        int version = 0;
        fwVerEmsr_ = emsrGetFirmwareVersion(&version, nullptr) ? version : 0;
    } else {
        fwVerEmsr_ = 0;
    }
    const int feature1 = getSupportedFeature(1, nullptr);
    if (feature1 != 0) _barcodeSetTypeMode(feature1 == 1 ? 1 : 2, nullptr);
    if ((feature0 & 8) || getSupportedFeature(9, nullptr) == 2) rtcSetDate(std::chrono::system_clock::now(), nullptr);
    if (nChannels_ == 1) {
        double seconds = 0;
        if (getAutoOffWhenIdle(&seconds, nullptr)) {
            std::lock_guard lock(stateLock_);
            idleTimeout_ = seconds;
        }
    }
    barcodeTypeMode_ = 1;
    barScanMode_ = -1;

    auto self = sharedPointer();
    std::thread([self] {
        pthread_setname_np(pthread_self(), std::string(kBtCheckThreadName).substr(0, 15).c_str());
        self->btFeature_ = self->featCheck("BL") ? 1 : 0;
        if (auto first = self->delegate()) {
            try {
                first->deviceFeatureSupported(2, self->btFeature_ * 3);
            } catch (...) {
            }
        }
    }).detach();
}

void Varda::notifyConnState(TVConnState state) {
    // Each change is delivered with the state it made, in order: a sled that
    // leaves and comes back at once is heard as 1 and then 2, not as 2 twice.
    if (!Dispatch::isMainThread()) {
        auto self = sharedPointer();
        Dispatch::Queue::main().async([self, state] { self->notifyConnState(state); });
        return;
    }
    forEachDelegate([value = toInt(state)](VardaDelegate& d) { d.connectionState(value); });
}

bool Varda::featCheck(const char* code) const {
    const auto model = deviceModel().value_or("");
    for (std::size_t i = 0; i + 1 < model.size() && i < 20; i += 2)
        if (model[i] == code[0] && model[i + 1] == code[1]) return true;
    return false;
}

int Varda::getSupportedFeature(int feature, LibError* error) const {
    int value = 0;
    const std::string name = lowered(deviceName().value_or(""));
    const int fw = fwVer_;
    switch (feature) {
    case 0:
        if (deviceModel().value_or("") == "BM") {
            value = 1;
            break;
        }
        if (featCheck("CM")) value |= 6;
        if (featCheck("AM")) value |= 2;
        if (featCheck("PM")) value |= 1;
        if (featCheck("VM")) value |= 10;
        if (featCheck("EV")) value |= 16;
        if (featCheck("tM") || featCheck("TM")) value |= 36;
        break;
    case 1:
        if (featCheck("OB") || featCheck("XB") || featCheck("1B") || featCheck("2B") || featCheck("BM")) value = 1;
        else if (featCheck("CB")) value = 2;
        else if (featCheck("IB")) value = 4;
        else if (featCheck("NB")) value = 3;
        else if (featCheck("MB")) value = 5;
        break;
    case 2: return btFeature_ * 3;
    case 3: return 1;
    case 4:
        if ((name.starts_with("vardapad2l") && fw > 2092) ||
            ((name.starts_with("vardatab4") || name.starts_with("vardatabmini")) && fw > 5007))
            value = 1;
        break;
    case 5:
        if (featCheck("RF") || featCheck("R6")) value = 1;
        break;
    case 9:
        if (featCheck("EV")) value = 2;
        else if (featCheck("PE")) value = 4;
        break;
    case 10:
        if (name.starts_with("vardamedical") || name.starts_with("omnirax") || name.starts_with("vardaimed")) value = 1;
        break;
    case 11:
    case 12:
        if (name.starts_with("vardamedical") || name.starts_with("omnirax")) value = 1;
        break;
    case 13:
        if (featCheck("HD")) value = 1;
        break;
    case 14:
        if (featCheck("SC")) value = 1;
        break;
    default: break;
    }
    if (value == 0) setLibError(error, TVUNIGlobals::makeError(0, "Feature not supported on the connected device(s)"));
    return value;
}
