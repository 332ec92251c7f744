// The facade's life, delegates, connection state and device information.
#include "Tavrix/Library/facade/Tavrix.h"

#include "Platform/Dispatch/Dispatch.h"
#include "Tavrix/Library/link/EAManager.h"
#include "Tavrix/Library/link/EmsrCommands.h"
#include "Tavrix/Library/link/Varda.h"
#include "Tavrix/Library/misc/TVUNIGlobals.h"

Tavrix& Tavrix::sharedDevice() { return *sharedPointer(); }

std::shared_ptr<Tavrix> Tavrix::sharedPointer() {
    static std::shared_ptr<Tavrix> instance = [] {
        std::shared_ptr<Tavrix> t(new Tavrix());
        t->init(t);
        return t;
    }();
    return instance;
}

void Tavrix::init(const std::shared_ptr<Tavrix>& self) {
    varda_ = Varda::sharedPointer();
    varda_->setDelegate(self);
    supporteFeatures_.fill(0);
    supporteFeaturesDirty_.fill(true);
    emsrSetCallbacks(this,
                     [this](std::span<const std::uint8_t> request, std::uint8_t* reply, std::size_t capacity, int) {
                         return sledServes() ? varda_->emsrCommand(request, reply, capacity) : TVErrors::kUnsupported;
                     });
}

void Tavrix::addDelegate(const std::shared_ptr<TavrixDelegate>& object) {
    std::lock_guard guard(lock_);
    for (const auto& wrapper : delegates_)
        if (wrapper.holds(object)) return;
    delegates_.push_back(TVWeakDelegate::initWithDelegate(object));
}

void Tavrix::setDelegate(const std::shared_ptr<TavrixDelegate>& object) {
    std::lock_guard guard(lock_);
    if (delegates_.empty()) delegates_.push_back(TVWeakDelegate::initWithDelegate(object));
    else delegates_[0] = TVWeakDelegate::initWithDelegate(object);
}

std::shared_ptr<TavrixDelegate> Tavrix::delegate() const {
    std::lock_guard guard(lock_);
    return delegates_.empty() ? nullptr : delegates_.front().delegate();
}

std::string Tavrix::currentConnState() const {
    std::lock_guard guard(lock_);
    return currentConnState_;
}

void Tavrix::connect() {
    varda_->tavrixconnect();
    EAManager::sharedManager().tryConnect();
}

void Tavrix::disconnect() {
    disableConnState_ = true;
    varda_->disconnect();
    disableConnState_ = false;
    setConnState();
}

bool Tavrix::isPresent(int type) const {
    // Only the sled is part of this system; the other kinds are never attached.
    return type == 0 && varda_->isPresent();
}

bool Tavrix::sledServes() const {
    const int active = activeDeviceType_;
    return active == 0 || (active == -1 && varda_->connstate() == TVConnState::Connected);
}

void Tavrix::noDevice(LibError* error) const {
    if (connstate_ != TVConnState::Connected)
        setLibError(error, TVUNIGlobals::makeError(TVErrors::kCommandFailed, "No device connected"));
    else
        setLibError(error,
                    TVUNIGlobals::makeError(TVErrors::kUnsupported, "Function not supported on the connected device"));
}

bool Tavrix::connectionState(int state) {
    // The state as the sled component changed to it, so that a quick loss and
    // return of the sled reaches the delegates as both changes.
    if (state >= toInt(TVConnState::Disconnected) && state <= toInt(TVConnState::Connected))
        setConnState(static_cast<TVConnState>(state));
    else setConnState();
    return true;
}

void Tavrix::setConnState() { setConnState(varda_->connstate()); }

void Tavrix::setConnState(TVConnState state) {
    if (disableConnState_) return;
    const bool connected = state == TVConnState::Connected;
    if (activeDeviceType_ == 0 && !connected) activeDeviceType_ = -1;
    // Sled, printer, pinpad, USB hub, serial stream, HID reader.
    const std::string pattern = std::string(connected ? "1" : "0") + "00000";
    {
        std::lock_guard guard(lock_);
        if (pattern == currentConnState_) {
            scheduleFeatureAnnouncement();
            return;
        }
        currentConnState_ = pattern;
    }
    connstate_ = state;
    if (connected) {
        if (sledServes()) varda_->barcodeEnginePowerControl(true, 30, nullptr);
        barcodeOpticonSetInitString(std::nullopt, nullptr);
    }
    forEachDelegate([state](TavrixDelegate& d) { d.connectionState(toInt(state)); });
    if (!connected) {
        {
            std::lock_guard guard(lock_);
            supporteFeaturesDirty_.fill(true);
        }
        activeDeviceType_ = -1;
    }
    scheduleFeatureAnnouncement();
}

void Tavrix::scheduleFeatureAnnouncement() {
    auto self = sharedPointer();
    Dispatch::Queue::main().async([self] { self->notifySupportedFeatures(); });
}

void Tavrix::notifySupportedFeatures() {
    for (int id = 0; id < kFeatureCount; ++id) {
        const int value = getSupportedFeature(id, nullptr);
        {
            std::lock_guard guard(lock_);
            const auto i = static_cast<std::size_t>(id);
            if (value == supporteFeatures_[i] && !supporteFeaturesDirty_[i]) continue;
            supporteFeatures_[i] = value;
            supporteFeaturesDirty_[i] = false;
        }
        forEachDelegate([id, value](TavrixDelegate& d) { d.deviceFeatureSupported(id, value); });
    }
}

bool Tavrix::deviceFeatureSupported(int, int) {
    scheduleFeatureAnnouncement();
    return true;
}

std::optional<TavrixInfo> Tavrix::getConnectedDeviceInfo(int type, LibError* error) const {
    if (type < 0 || type > 6 || type == 4) {
        setLibError(error, TVUNIGlobals::makeError(TVErrors::kNoSuchResource, "No such device exists"));
        return std::nullopt;
    }
    if (type != 0 || varda_->connstate() != TVConnState::Connected) {
        setLibError(error, TVUNIGlobals::makeError(TVErrors::kNoSuchResource, "No such device connected"));
        return std::nullopt;
    }
    TavrixInfo info;
    info.deviceType = type;
    info.connectionType = varda_->connectionType();
    info.name = varda_->deviceName().value_or("");
    info.model = varda_->deviceModel().value_or("");
    info.firmwareRevision = varda_->firmwareRevision().value_or("");
    info.hardwareRevision = varda_->hardwareRevision().value_or("");
    info.serialNumber = varda_->serialNumber().value_or("");
    return info;
}

int Tavrix::connectionType() const {
    return varda_->connstate() == TVConnState::Connected ? varda_->connectionType() : 0;
}

std::optional<std::string> Tavrix::deviceName() const {
    return varda_->connstate() == TVConnState::Connected ? varda_->deviceName() : std::nullopt;
}
std::optional<std::string> Tavrix::deviceModel() const {
    return varda_->connstate() == TVConnState::Connected ? varda_->deviceModel() : std::nullopt;
}
std::optional<std::string> Tavrix::firmwareRevision() const {
    return varda_->connstate() == TVConnState::Connected ? varda_->firmwareRevision() : std::nullopt;
}
std::optional<std::string> Tavrix::hardwareRevision() const {
    return varda_->connstate() == TVConnState::Connected ? varda_->hardwareRevision() : std::nullopt;
}
std::optional<std::string> Tavrix::serialNumber() const {
    return varda_->connstate() == TVConnState::Connected ? varda_->serialNumber() : std::nullopt;
}

int Tavrix::getSupportedFeature(int feature, LibError* error) const {
    return sledServes() ? varda_->getSupportedFeature(feature, error) : 0;
}

// Relays of the component's events.

bool Tavrix::tavrix_debug(const std::string& text, int source) {
    forEachDelegate([&](TavrixDelegate& d) { d.sdkDebug(text, source); });
    return true;
}

bool Tavrix::tavrix_emv2Event(const Bytes&) {
    // No device of this system runs EMV transactions; the event is taken and dropped.
    return true;
}

bool Tavrix::vardaButtonPressed(int button) {
    forEachDelegate([button](TavrixDelegate& d) { d.deviceButtonPressed(button); });
    return true;
}

bool Tavrix::vardaButtonReleased(int button) {
    forEachDelegate([button](TavrixDelegate& d) { d.deviceButtonReleased(button); });
    return true;
}

bool Tavrix::rfCardDetected(int cardIndex, const TVRFCardInfo& info) {
    forEachDelegate([&](TavrixDelegate& d) { d.rfCardDetected(cardIndex, info); });
    return true;
}

bool Tavrix::rfCardRemoved(int cardIndex) {
    forEachDelegate([cardIndex](TavrixDelegate& d) { d.rfCardRemoved(cardIndex); });
    return true;
}
