// The simulated sled's RF side: its reader chip and secure module, chosen by
// the model's feature codes, and the card in the chip's field.
#include "Simulator/Sled/PN544Chip.h"
#include "Simulator/Sled/RC663Chip.h"
#include "Simulator/Sled/SledSimulator.h"

namespace sim {

namespace {

constexpr std::uint8_t kRfEvent = 0x1F;
constexpr std::uint8_t kSamEvent = 0x3D;
constexpr std::uint8_t kSamData = 0x05;
constexpr std::uint8_t kStatusInvalidCommand = 4;

}  // namespace

void SledSimulator::setUpRf() {
    ReaderChip::Host host;
    std::weak_ptr<SledSimulator> weak = weak_from_this();
    host.emit = [this](std::vector<std::uint8_t> bytes) { rfEmit(std::move(bytes)); };
    host.later = [weak](Dispatch::Duration delay, std::function<void()> work) {
        auto self = weak.lock();
        if (!self) return;
        self->link_->run(
            [weak, work = std::move(work)] {
                auto sled = weak.lock();
                if (!sled) return;
                std::lock_guard<std::mutex> g(sled->m_);
                work();
            },
            delay);
    };
    // As the library chooses: "R6" an RC663, "RF" a PN544, the later test winning.
    chip_.reset();
    if (modelHasCode(model_, "RF")) chip_ = std::make_shared<PN544Chip>(cards_, std::move(host));
    else if (modelHasCode(model_, "R6"))
        chip_ = std::make_shared<RC663Chip>(cards_, std::move(host), config_.rc663Version);
    sam_.reset();
    if (modelHasCode(model_, "HD"))
        sam_ = std::make_unique<SamModule>([this](std::vector<std::uint8_t> answer) {
            std::vector<std::uint8_t> payload{0x00, 0x00, kSamData};
            payload.insert(payload.end(), answer.begin(), answer.end());
            emitEvent(kSamEvent, std::move(payload));
        });
    if (sam_) sam_->setObserver(samObserver_);
}

std::vector<std::uint8_t> SledSimulator::samCommand(const std::vector<std::uint8_t>& data, std::uint8_t& status) {
    if (!sam_) {
        status = kStatusInvalidCommand;
        return {};
    }
    sam_->command(data);
    return {};
}

void SledSimulator::setModel(const std::string& model) {
    {
        std::lock_guard<std::mutex> g(m_);
        model_ = model;
        setUpRf();
    }
    EA::AccessoryInfo info = config_;
    info.modelNumber = model;
    if (!config_.firmwareOnAccessory) info.firmwareRevision.clear();
    link_->setInfo(std::move(info));
    if (link_->attached()) {
        link_->detach();
        link_->attach();
    }
}

std::string SledSimulator::model() const {
    std::lock_guard<std::mutex> g(m_);
    return model_;
}

void SledSimulator::setSamSilent(bool silent) {
    std::lock_guard<std::mutex> g(m_);
    if (sam_) sam_->setSilent(silent);
}

void SledSimulator::onSamRequest(std::function<void(const SamModule::Request&)> observer) {
    std::lock_guard<std::mutex> g(m_);
    samObserver_ = std::move(observer);
    if (sam_) sam_->setObserver(samObserver_);
}

std::vector<SamModule::Request> SledSimulator::samLog() const {
    std::lock_guard<std::mutex> g(m_);
    return sam_ ? sam_->log() : std::vector<SamModule::Request>{};
}

std::vector<std::uint8_t> SledSimulator::rfFrame(const std::vector<std::uint8_t>& data, std::uint8_t& status) {
    if (!chip_) {
        status = kStatusInvalidCommand;
        return {};
    }
    std::vector<std::uint8_t> reply;
    if (config_.rfAnswersInReply) rfReply_ = &reply;
    chip_->frame(data);
    rfReply_ = nullptr;
    return reply;
}

void SledSimulator::rfEmit(std::vector<std::uint8_t> chipBytes) {
    if (rfReply_) {
        rfReply_->insert(rfReply_->end(), chipBytes.begin(), chipBytes.end());
        return;
    }
    std::vector<std::uint8_t> payload{0x00, 0x00};
    payload.insert(payload.end(), chipBytes.begin(), chipBytes.end());
    emitEvent(kRfEvent, std::move(payload));
}

void SledSimulator::emitEvent(std::uint8_t code, std::vector<std::uint8_t> payload) {
    if (holdRf_) {
        heldRf_.emplace_back(code, std::move(payload));
        return;
    }
    emitNow(0, sledPacket(code, eventId_++, payload));
}

void SledSimulator::releaseRf() {
    holdRf_ = false;
    auto held = std::move(heldRf_);
    heldRf_.clear();
    for (auto& [code, payload] : held) emitNow(0, sledPacket(code, eventId_++, payload));
}

std::string SledSimulator::cardPresent(const std::string& kind, const std::vector<std::uint8_t>& uid,
                                       Dispatch::Duration delay) {
    {
        std::lock_guard<std::mutex> g(m_);
        if (std::string problem = cards_.check(kind, uid); !problem.empty()) return problem;
    }
    link_->run(
        [weak = weak_from_this(), kind, uid] {
            auto self = weak.lock();
            if (!self) return;
            std::lock_guard<std::mutex> g(self->m_);
            self->cards_.present(kind, uid);
            if (self->chip_) self->chip_->fieldChanged();
        },
        delay);
    return {};
}

void SledSimulator::presentCard(std::unique_ptr<SimCard> card, Dispatch::Duration delay) {
    // A box the copyable work item can carry the card in.
    auto box = std::make_shared<std::unique_ptr<SimCard>>(std::move(card));
    link_->run(
        [weak = weak_from_this(), box] {
            auto self = weak.lock();
            if (!self || !*box) return;
            std::lock_guard<std::mutex> g(self->m_);
            self->cards_.present(std::move(*box));
            if (self->chip_) self->chip_->fieldChanged();
        },
        delay);
}

void SledSimulator::cardRemove(Dispatch::Duration delay) {
    link_->run(
        [weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self) return;
            std::lock_guard<std::mutex> g(self->m_);
            self->cards_.remove();
            if (self->chip_) self->chip_->fieldChanged();
        },
        delay);
}

void SledSimulator::cardTear(int frames) {
    // In order with the card calls before it (a removal, a card presented).
    link_->run([weak = weak_from_this(), frames] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard<std::mutex> g(self->m_);
        self->cards_.tearAfter(frames);
    });
}

std::optional<std::vector<std::uint8_t>> SledSimulator::cardMemory(const std::vector<std::uint8_t>& uid) const {
    std::lock_guard<std::mutex> g(m_);
    return cards_.memory(uid);
}

void SledSimulator::withRf(const std::function<void(CardField&, ReaderChip*)>& look) const {
    std::lock_guard<std::mutex> g(m_);
    look(const_cast<CardField&>(cards_), chip_.get());
}

}  // namespace sim
