#include "Tavrix/Library/rf/RFWrapper.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "Platform/Dispatch/Dispatch.h"
#include "Tavrix/Library/misc/TVSerialQueue.h"
#include "Tavrix/Library/misc/TVUNIGlobals.h"
#include "Tavrix/Library/rf/pn544.h"
#include "Tavrix/Library/rf/rc663.h"
#include "Tavrix/Library/rf/rf.h"

namespace {

struct Session {
    std::mutex m;
    std::shared_ptr<RFWrapperDelegate> delegate;
    std::shared_ptr<RFCommDelegate> transport;
    std::atomic<int> readerType{RFWrapper::kReaderRC663};
    std::atomic<int> rc663Version{0};
    std::atomic<std::uint64_t> session{0};
    std::atomic<std::uint64_t> sessions{0};
    TVSerialQueue input;
};

Session& state() {
    static Session s;
    return s;
}

bool fail(int code, LibError* error) {
    setLibError(error, TVUNIGlobals::emsrError(code));
    return false;
}

}  // namespace

void RFWrapper::setDelegate(std::shared_ptr<RFWrapperDelegate> delegate) {
    std::lock_guard guard(state().m);
    state().delegate = std::move(delegate);
}

std::shared_ptr<RFWrapperDelegate> RFWrapper::delegate() {
    std::lock_guard guard(state().m);
    return state().delegate;
}

void RFWrapper::setCommDelegate(std::shared_ptr<RFCommDelegate> transport) {
    std::lock_guard guard(state().m);
    state().transport = std::move(transport);
}

std::shared_ptr<RFCommDelegate> RFWrapper::commDelegate() {
    std::lock_guard guard(state().m);
    return state().transport;
}

int RFWrapper::getReaderType() { return state().readerType; }
void RFWrapper::setReaderType(int type) { state().readerType = type; }
int RFWrapper::rc663Version() { return state().rc663Version; }
std::uint64_t RFWrapper::session() { return state().session; }

bool RFWrapper::init(int kinds, int sleepTimeout, int fieldGain, LibError* error) {
    rf::RFCardLock lock;
    state().session = 0;
    int code = 0;
    switch (getReaderType()) {
    case kReaderRC663: {
        code = rc663Init(kinds, sleepTimeout, fieldGain);
        int device = 0;
        int version = 0;
        if (code == 0) code = rc663GetIdent(&device, &version);
        if (code == 0) state().rc663Version = version;
        break;
    }
    case kReaderPN544: code = pn544::pn544Init(1, kinds, sleepTimeout); break;
    default: code = TVErrors::kNoSuchResource; break;
    }
    if (code != 0) return fail(code, error);
    state().session = ++state().sessions;
    return true;
}

void RFWrapper::close() {
    rf::RFCardLock lock;
    state().session = 0;
    switch (getReaderType()) {
    case kReaderRC663: rc663Done(); break;
    case kReaderPN544: pn544::pn544Close(); break;
    default: break;
    }
}

bool RFWrapper::initCard(int index) {
    switch (getReaderType()) {
    case kReaderRC663: return true;
    case kReaderPN544: {
        bool ready = false;
        {
            rf::RFCardLock lock;
            ready = pn544::pn544InitCard(index);
        }
        // A card that cannot be set up is not reported; its reader polls again.
        if (!ready)
            Dispatch::Queue::global().async([index] {
                rf::RFCardLock lock;
                pn544::pn544ResumeLoopCommand(index);
            });
        return ready;
    }
    default: return false;
    }
}

RFWrapper::HeldCard RFWrapper::heldCard(int index) {
    const rf::Card card = rf::rfCard(index);
    const auto uid = card.uidBytes();
    return {{uid.begin(), uid.end()}, card.protocol, card.type};
}

bool RFWrapper::resumeCardDetection(int index, LibError* error) {
    return resumeCardDetection(index, heldCard(index), error);
}

bool RFWrapper::resumeCardDetection(int index, const HeldCard& held, LibError* error) {
    rf::RFCardLock lock;
    int code = 0;
    switch (getReaderType()) {
    case kReaderRC663:
        if (rc663Version() >= 257) {
            // One detection pass for the held card's own kind (not its
            // protocol number, which as a kind mask would look for other
            // cards): the card still in the field keeps it held. The pass
            // empties the table and puts what it finds in record 0, so the
            // card found is compared with the card as it was held. Another
            // card of the same kind found there means the held one has left,
            // or the new card would never be reported.
            const int kind = rf::kindOfProtocol(held.protocol, held.type);
            const int found = rc663DetectCard(kind, {}, nullptr, 1000);
            const bool sameCard = found >= 1 && std::ranges::equal(rf::rfCard(0).uidBytes(), held.uid);
            if (!sameCard) {
                rc663ResumeDetection();
                code = 0;
            } else {
                code = found;
            }
        } else {
            code = rc663ResumeLoop(index);
        }
        break;
    case kReaderPN544: code = pn544::pn544ResumeLoop(index); break;
    default: code = TVErrors::kNoSuchResource; break;
    }
    if (code != 0) return fail(code, error);
    return true;
}

void RFWrapper::dataAvaiable(std::vector<std::uint8_t> data) {
    state().input.async([data = std::move(data)] {
        switch (getReaderType()) {
        case kReaderRC663: rc663DataAvailable(data); break;
        case kReaderPN544: pn544::pn544DataAvailable(data); break;
        default: break;
        }
    });
}
