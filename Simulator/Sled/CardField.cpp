/*
 * Tracks which simulated card is in the field and keeps the presented ones for later. cards_ owns
 * them by UID, while current_ only points at one of them or is null. Both present() overloads go
 * through leave(), so the old card is powered off before the new one takes its place, and
 * cardFrame() can end a card's stay when a tear falls due.
 */
#include "Simulator/Sled/CardField.h"

#include "Simulator/Sled/Classic1kCard.h"
#include "Simulator/Sled/FelicaCard.h"
#include "Simulator/Sled/Iso15693Card.h"
#include "Simulator/Sled/Type2Card.h"

namespace sim {

namespace {

// Built from the byte range, so zero bytes inside a UID stay part of the key.
std::string keyOf(const CardBytes& uid) { return std::string(uid.begin(), uid.end()); }

// Sets problem only when it returns null; check() relies on this, since an empty string means
// success there.
std::unique_ptr<SimCard> makeCard(const std::string& kind, const CardBytes& uid, std::string& problem) {
    auto needLength = [&](std::initializer_list<std::size_t> lengths, const char* what) {
        for (std::size_t n : lengths)
            if (uid.size() == n) return true;
        problem = std::string(kind) + " cards have " + what + " UIDs";
        return false;
    };
    if (kind == "Classic1k") {
        if (!needLength({4, 7}, "4-byte or 7-byte")) return nullptr;
        return std::make_unique<Classic1kCard>(uid);
    }
    const std::pair<const char*, Type2Chip> type2[] = {{"Ultralight", Type2Chip::Ultralight},
                                                       {"NTAG213", Type2Chip::NTAG213},
                                                       {"NTAG215", Type2Chip::NTAG215},
                                                       {"NTAG216", Type2Chip::NTAG216}};
    for (const auto& [name, chip] : type2) {
        if (kind != name) continue;
        if (!needLength({7}, "7-byte")) return nullptr;
        return std::make_unique<Type2Card>(chip, uid);
    }
    if (kind == "ISO15693") {
        if (!needLength({8}, "8-byte")) return nullptr;
        return std::make_unique<Iso15693Card>(uid);
    }
    if (kind == "FeliCa") {
        if (!needLength({8}, "8-byte")) return nullptr;
        return std::make_unique<FelicaCard>(uid);
    }
    if (kind == "STSRI") {
        if (!needLength({8}, "8-byte")) return nullptr;
        return std::make_unique<StSriCard>(uid);
    }
    problem = "unknown card kind \"" + kind + "\"";
    return nullptr;
}

}  // namespace

const std::vector<std::string>& CardField::kinds() {
    static const std::vector<std::string> names = {"Classic1k", "Ultralight", "NTAG213", "NTAG215",
                                                   "NTAG216",   "ISO15693",   "FeliCa",  "STSRI"};
    return names;
}

std::string CardField::present(const std::string& kind, const CardBytes& uid) {
    SimCard* card = this->card(uid);
    // A UID already known keeps its stored card, and only the kind has to match. Problems return
    // before leave(), so a failed call does not disturb the card in the field.
    if (card) {
        if (std::string problem = check(kind, uid); !problem.empty()) return problem;
    } else {
        std::string problem;
        auto made = makeCard(kind, uid, problem);
        if (!made) return problem;
        card = made.get();
        cards_[keyOf(uid)] = std::move(made);
    }
    if (card == current_) return {};
    leave();
    current_ = card;
    // Replacing one card with another raises changes_ by two, once in leave() and once here.
    ++changes_;
    return {};
}

std::string CardField::check(const std::string& kind, const CardBytes& uid) const {
    if (SimCard* known = card(uid))
        return known->kind() == kind ? "" : "that UID belongs to a card of kind " + known->kind();
    std::string problem;
    // The card built here is discarded at once; only the text in problem matters.
    makeCard(kind, uid, problem);
    return problem;
}

void CardField::present(std::unique_ptr<SimCard> card) {
    // Must come before the map assignment: if the new card has the UID of the current one, that
    // assignment destroys the object current_ points to. The card passed in must not be null.
    leave();
    SimCard* raw = card.get();
    cards_[keyOf(raw->uid())] = std::move(card);
    current_ = raw;
    ++changes_;
}

void CardField::remove() {
    // Only remove() calls off a tear. When present() swaps cards through leave(), the remaining
    // count carries over to the next card.
    tearLeft_.reset();
    leave();
}

void CardField::leave() {
    if (!current_) return;
    current_->powerOff();
    current_ = nullptr;
    ++changes_;
}

void CardField::tearAfter(int frames) { tearLeft_ = frames < 0 ? 0 : frames; }

bool CardField::cardFrame() {
    if (!current_) return false;
    // After tearAfter(2) two frames return true and count down to 0; the third finds 0, removes
    // the card and returns false. Without a card the count does not move.
    if (tearLeft_) {
        if (*tearLeft_ == 0) {
            remove();  // the tear is done
            return false;
        }
        --*tearLeft_;
    }
    return true;
}

std::optional<CardBytes> CardField::memory(const CardBytes& uid) const {
    if (SimCard* c = card(uid)) return c->memory();
    return std::nullopt;
}

SimCard* CardField::card(const CardBytes& uid) const {
    auto it = cards_.find(keyOf(uid));
    return it == cards_.end() ? nullptr : it->second.get();
}

}  // namespace sim
