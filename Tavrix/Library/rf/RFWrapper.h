#pragma once
// The RF session: which reader-chip driver runs (0 RC663, 1 PN544), its start
// and stop, chip bytes between the sled and the driver, the card set-up after
// a detection and the test whether a held card has gone. Class-level state
// only.
//
// Chip bytes from the sled are parsed in the order they arrived, one piece at
// a time, on a serial queue of their own.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Tavrix/Library/misc/LibError.h"

// Told of every card a chip driver detects (from the driver's thread).
class RFWrapperDelegate {
public:
    virtual ~RFWrapperDelegate() = default;
    virtual bool rfCardDetected(int /*index*/) { return false; }
};

// Carries chip bytes to the sled. Each answers 0 or the code of its failure;
// a transport without the operation answers -7.
class RFCommDelegate {
public:
    virtual ~RFCommDelegate() = default;
    virtual int rc663Write(std::span<const std::uint8_t> /*bytes*/) { return TVErrors::kUnsupported; }
    virtual int pn544Write(std::span<const std::uint8_t> /*bytes*/) { return TVErrors::kUnsupported; }
    virtual int pn544Enable(bool /*on*/) { return TVErrors::kUnsupported; }
};

class RFWrapper {
public:
    RFWrapper() = delete;

    static constexpr int kReaderRC663 = 0;
    static constexpr int kReaderPN544 = 1;

    static void setDelegate(std::shared_ptr<RFWrapperDelegate> delegate);
    static std::shared_ptr<RFWrapperDelegate> delegate();
    static void setCommDelegate(std::shared_ptr<RFCommDelegate> transport);
    static std::shared_ptr<RFCommDelegate> commDelegate();
    static int getReaderType();
    static void setReaderType(int type);

    // Starts the driver of the reader type; a failure gives the driver's code
    // with its table text.
    static bool init(int kinds, int sleepTimeout, int fieldGain, LibError* error);
    static bool init(int kinds, int sleepTimeout, LibError* error) { return init(kinds, sleepTimeout, 0, error); }
    static void close();
    // Card set-up after a detection (the RC663 prepared the card already).
    static bool initCard(int index);
    // The card a hold keeps: its UID and kind as they stood when the hold
    // started. A detection pass may reuse the table records meanwhile, so a
    // removal poll compares with these, not with the record at the index.
    struct HeldCard {
        std::vector<std::uint8_t> uid;
        int protocol = 0;
        int type = 0;
    };
    static HeldCard heldCard(int index);
    // Succeeds once the card has gone; detection then runs again. The first
    // form takes the held card from the record at the index now.
    static bool resumeCardDetection(int index, LibError* error);
    static bool resumeCardDetection(int index, const HeldCard& held, LibError* error);

    // Chip bytes from the sled (any thread).
    static void dataAvaiable(std::vector<std::uint8_t> data);

    // The RC663 firmware version read at the start (0 before).
    static int rc663Version();
    // A number for each running session: 0 while no session runs, a new one
    // after each successful start.
    static std::uint64_t session();
};
