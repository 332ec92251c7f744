#pragma once
// The RF field of the simulated sled: at most one card in it at a time, and
// every card that has been in it, by UID, with its memory (a card taken away
// and presented again is the same card). A card can be set to leave after a
// number of further card frames (torn away in the middle of a write).
//
// Not locked: the sled simulator calls it under its own lock.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Simulator/Sled/SimCard.h"

namespace sim {

class CardField {
public:
    // The card kinds a host can present: "Classic1k", "Ultralight", "NTAG213",
    // "NTAG215", "NTAG216", "ISO15693".
    static const std::vector<std::string>& kinds();

    // The card of that kind and UID enters the field (another card there
    // leaves first; the card already there stays as it is). Empty on
    // success, else what is wrong.
    std::string present(const std::string& kind, const CardBytes& uid);
    // What present() would say, without presenting anything.
    std::string check(const std::string& kind, const CardBytes& uid) const;
    // Any card made elsewhere (tests): it enters the field and is kept.
    void present(std::unique_ptr<SimCard> card);
    // The card leaves; a tear still waiting is called off.
    void remove();
    // The card in the field, or the next to enter, leaves after that many
    // more frames.
    void tearAfter(int frames);

    SimCard* current() const { return current_; }
    // Counts one frame sent to the card; false when the card had left before it.
    bool cardFrame();
    // Every card's memory, by UID.
    std::optional<CardBytes> memory(const CardBytes& uid) const;
    SimCard* card(const CardBytes& uid) const;

    // Bumped each time a card enters or leaves.
    std::uint64_t changes() const { return changes_; }

private:
    void leave();

    // By UID (its bytes as a string).
    std::map<std::string, std::unique_ptr<SimCard>> cards_;
    SimCard* current_ = nullptr;
    std::optional<int> tearLeft_;
    std::uint64_t changes_ = 0;
};

}  // namespace sim
