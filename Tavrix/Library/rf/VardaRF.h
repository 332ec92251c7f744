#pragma once
// The sled component's side of the RF session: it picks the reader chip from
// the sled's model, starts and stops the field, carries chip frames inside
// sled commands (0x20, or 0x39 on "R6" sleds with firmware above 5016), and
// turns a card the chip driver detected into a TVRFCardInfo on the main
// thread, which it hands to the component's delegates (the facade). On sleds
// with the secure module (feature code "HD") the field start and stop are
// told to the module, and the start asks it for its serial number.
#include <atomic>
#include <memory>
#include <span>
#include <vector>

#include "Tavrix/Library/link/VardaChipReceiver.h"
#include "Tavrix/Library/misc/LibError.h"
#include "Tavrix/Library/rf/RFWrapper.h"
#include "Tavrix/Library/rf/TVRFCardInfo.h"

class VardaRF : public RFWrapperDelegate,
                public RFCommDelegate,
                public VardaChipReceiver,
                public std::enable_shared_from_this<VardaRF> {
public:
    static std::shared_ptr<VardaRF> shared();

    // The component becomes the RF session's delegate and transport and the
    // link's receiver of chip input; the reader chip follows the model ("R6"
    // RC663, "RF" PN544; the later wins).
    void rfSetup();
    bool rfInit(int kinds, int fieldGain, LibError* error);
    bool rfClose(LibError* error);
    // One chip frame to the sled; a reply of 3 bytes or more goes to the RF
    // session as chip input.
    bool rfWrite(std::span<const std::uint8_t> bytes, LibError* error);

    // Sled command 0x3C: the secure module's control and commands; the
    // reply data, or false with the error.
    bool iClassCommand(std::span<const std::uint8_t> data, LibError* error);

    // RFCommDelegate
    int rc663Write(std::span<const std::uint8_t> bytes) override;
    int pn544Write(std::span<const std::uint8_t> bytes) override;
    int pn544Enable(bool on) override;

    // VardaChipReceiver (I/O thread): chip bytes to the RF session, which
    // parses them on its own queue; module data to the secure-module link.
    void chipData(std::vector<std::uint8_t> data) override;
    void samData(const std::uint8_t* bytes, std::size_t length) override;

    // RFWrapperDelegate: carries on with the card on the main thread.
    bool rfCardDetected(int index) override;
    // Main thread: set-up, card information, delivery to the delegates.
    void rfInitCard(int index);
    static TVRFCardInfo rfParseCard(int index);

    VardaRF() = default;

private:
    static std::atomic<bool> newerFrameCommand_;
};
