#include "Tavrix/Library/link/EAStream.h"

#include <cstring>

#include "Tavrix/Library/link/EADriver.h"
#include "Tavrix/Library/link/EAManager.h"
#include "Tavrix/Library/link/TVUNICommRunLoop.h"
#include "Tavrix/Library/misc/TVSleep.h"

namespace {

using namespace std::chrono_literals;

bool isOpenStatus(const EA::Stream& s) {
    const auto status = s.streamStatus();
    return status == EA::StreamStatus::Open || status == EA::StreamStatus::Reading ||
           status == EA::StreamStatus::Writing;
}

bool sessionOpen(const std::shared_ptr<EA::EASession>& session) {
    return session && session->inputStream() && session->outputStream() && isOpenStatus(*session->inputStream()) &&
           isOpenStatus(*session->outputStream());
}

}  // namespace

std::shared_ptr<EAStream> EAStream::initWithAccessory(const std::shared_ptr<EA::EAAccessory>& accessory,
                                                      const std::vector<std::string>& channels,
                                                      EAManager* managerDelegate) {
    std::shared_ptr<EAStream> stream(new EAStream());
    stream->managerDelegate_ = managerDelegate;
    {
        std::lock_guard lock(stream->accessoryLock_);
        stream->eaAccessory_ = accessory;
    }
    if (!accessory || !stream->connectToAccessory(accessory, channels)) return nullptr;
    stream->connected_ = true;
    return stream;
}

EAStream::~EAStream() = default;

bool EAStream::connectToAccessory(const std::shared_ptr<EA::EAAccessory>& accessory,
                                  const std::vector<std::string>& channels) {
    deviceName_ = accessory->name();
    deviceModel_ = accessory->modelNumber();
    firmwareRevision_ = accessory->firmwareRevision();
    hardwareRevision_ = accessory->hardwareRevision();
    serialNumber_ = accessory->serialNumber();

    for (int attempt = 0; attempt < 2; ++attempt) {
        bool opened = false;
        try {
            opened = openAttempt(accessory, channels);
        } catch (...) {
            opened = false;
        }
        if (opened) return true;
        closeSessions();
        tvSleep(500ms);
    }
    // The connection never opened: withdraw its registration with the I/O thread.
    TVUNICommRunLoop::sharedClass().stop(shared_from_this());
    return false;
}

bool EAStream::openAttempt(const std::shared_ptr<EA::EAAccessory>& accessory,
                           const std::vector<std::string>& channels) {
    TVUNICommRunLoop& io = TVUNICommRunLoop::sharedClass();
    io.run(shared_from_this());
    if (channels.empty()) return false;
    Dispatch::RunLoop* loop = io.runLoop();
    if (!loop) return false;

    const int count = std::min<int>(kMaxChannels, static_cast<int>(channels.size()));
    for (int i = 0; i < count; ++i) {
        auto session = EA::EASession::initWithAccessory(accessory, channels[static_cast<std::size_t>(i)]);
        if (!session) return false;
        {
            std::lock_guard lock(eaLock_);
            eaSession_[static_cast<std::size_t>(i)] = session;
            readLen_[static_cast<std::size_t>(i)] = 0;
        }
        for (EA::Stream* s : {static_cast<EA::Stream*>(session->inputStream().get()),
                              static_cast<EA::Stream*>(session->outputStream().get())}) {
            s->setDelegate(weak_from_this());
            s->scheduleInRunLoop(*loop, EA::kDefaultRunLoopMode);
            s->open();
        }
    }
    for (int i = 0; i < count; ++i) {
        std::shared_ptr<EA::EASession> session;
        {
            std::lock_guard lock(eaLock_);
            session = eaSession_[static_cast<std::size_t>(i)];
        }
        const auto start = Dispatch::Clock::now();
        while (!sessionOpen(session)) {
            if (Dispatch::Clock::now() - start > 1s) return false;
            tvSleep(10ms);
        }
    }
    accessory->setDelegate(weak_from_this());
    return true;
}

std::shared_ptr<EADriver> EAStream::delegate() const {
    std::lock_guard lock(accessoryLock_);
    return delegate_.lock();
}

void EAStream::setDelegate(const std::shared_ptr<EADriver>& driver) {
    std::lock_guard lock(accessoryLock_);
    delegate_ = driver;
}

std::shared_ptr<EA::EAAccessory> EAStream::eaAccessory() const {
    std::lock_guard lock(accessoryLock_);
    return eaAccessory_;
}

bool EAStream::isOpen() const {
    std::lock_guard lock(eaLock_);
    return sessionOpen(eaSession_[0]);
}

bool EAStream::write(int channel, const std::uint8_t* data, std::size_t length) {
    if (length == 0) return true;
    if (channel < 0 || channel >= kMaxChannels) return false;
    auto accessory = eaAccessory();
    if (!accessory || !accessory->isConnected()) return false;

    auto lastProgress = Dispatch::Clock::now();
    std::size_t written = 0;
    for (;;) {
        {
            std::lock_guard lock(eaLock_);
            const auto& session = eaSession_[static_cast<std::size_t>(channel)];
            if (!session || !session->outputStream() || !isOpenStatus(*session->outputStream())) return false;
            if (Dispatch::Clock::now() - lastProgress > 3s) return false;
            try {
                auto& out = *session->outputStream();
                if (out.hasSpaceAvailable()) {
                    const long took = out.write(data + written, length - written);
                    if (took > 0) {
                        written += static_cast<std::size_t>(took);
                        lastProgress = Dispatch::Clock::now();
                        if (written == length) return true;
                    }
                }
            } catch (...) {
                // A failing write attempt is retried like one that took nothing.
            }
        }
        tvSleep(10ms);
        if (!accessory->isConnected()) return false;
    }
}

void EAStream::stream(EA::Stream& aStream, EA::StreamEvent eventCode) {
    if (eventCode == EA::StreamEvent::EndEncountered) {
        accessoryGone();
        return;
    }
    if (eventCode != EA::StreamEvent::HasBytesAvailable) return;
    int channel = -1;
    {
        std::lock_guard lock(eaLock_);
        for (int i = 0; i < kMaxChannels; ++i) {
            const auto& session = eaSession_[static_cast<std::size_t>(i)];
            if (session && session->inputStream().get() == &aStream) {
                channel = i;
                break;
            }
        }
    }
    if (channel >= 0) receive(channel);
}

void EAStream::receive(int channel) {
    std::shared_ptr<EA::InputStream> input;
    {
        std::lock_guard lock(eaLock_);
        const auto& session = eaSession_[static_cast<std::size_t>(channel)];
        if (session) input = session->inputStream();
    }
    if (!input) return;
    auto& buffer = readBuffer_[static_cast<std::size_t>(channel)];
    std::size_t& held = readLen_[static_cast<std::size_t>(channel)];
    for (;;) {
        if (!isOpenStatus(*input)) return;
        if (held >= buffer.size()) return;
        const long got = input->read(buffer.data() + held, buffer.size() - held);
        if (got <= 0) return;
        held += static_cast<std::size_t>(got);

        auto driver = delegate();
        const std::size_t consumed = driver ? std::min(held, driver->accessoryData(channel, buffer.data(), held)) : 0;
        if (consumed == 0) return;
        std::memmove(buffer.data(), buffer.data() + consumed, held - consumed);
        held -= consumed;
        if (!input->hasBytesAvailable()) return;
    }
}

void EAStream::accessoryDidDisconnect(const std::shared_ptr<EA::EAAccessory>& accessory) {
    if (accessory != eaAccessory()) return;
    accessoryGone();
}

void EAStream::accessoryGone() {
    auto accessory = eaAccessory();
    if (!accessory) return;
    for (const auto& listed : EA::EAAccessoryManager::shared().connectedAccessories())
        if (listed == accessory) return;
    connected_ = false;
    if (managerDelegate_) managerDelegate_->accessoryDisconnected(shared_from_this());
    auto self = shared_from_this();
    Dispatch::Queue::global().async([self] { self->disconnect(); });
}

void EAStream::disconnect() {
    std::shared_ptr<EA::EAAccessory> accessory;
    std::shared_ptr<EADriver> driver;
    {
        std::lock_guard lock(accessoryLock_);
        accessory = eaAccessory_;
        driver = delegate_.lock();
    }
    if (accessory && !closing_.exchange(true)) {
        accessory->setDelegate(std::weak_ptr<EA::EAAccessoryDelegate>());
        // Delivered on the main thread (inline when already there), without
        // holding eaLock, and waited for.
        if (driver) {
            auto self = shared_from_this();
            Dispatch::Queue::main().sync([driver, self] { driver->accessoryDisconnected(self); });
        }
    }
    closeSessions();
    TVUNICommRunLoop::sharedClass().stop(shared_from_this());
    {
        std::lock_guard lock(accessoryLock_);
        eaAccessory_.reset();
    }
    connected_ = false;
}

void EAStream::closeSessions() {
    std::lock_guard lock(eaLock_);
    Dispatch::RunLoop* loop = TVUNICommRunLoop::sharedClass().runLoop();
    for (auto& session : eaSession_) {
        if (!session) continue;
        try {
            for (EA::Stream* s : {static_cast<EA::Stream*>(session->outputStream().get()),
                                  static_cast<EA::Stream*>(session->inputStream().get())}) {
                if (!s) continue;
                s->close();
                if (loop) s->removeFromRunLoop(*loop, EA::kDefaultRunLoopMode);
                s->setDelegate(std::weak_ptr<EA::StreamDelegate>());
            }
        } catch (...) {
            // The rest of this session's steps are abandoned; its slot is emptied.
        }
        session.reset();
    }
}
