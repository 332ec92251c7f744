#pragma once
// Stand-in of the phone's NDEF reader session: whether the phone can read
// NDEF tags, and a session that shows the reading sheet, reports each tag's
// NDEF messages to its delegate and ends once (by the app, the user's
// cancel, the time limit, the first read when asked for, or a busy reader).
//
// The delegate is held weakly and called on the queue given at creation,
// never with a lock held. A session runs at most once: begin after begin or
// after the end does nothing. One session reads at a time on the phone; a
// session begun while another one is reading ends at once as "busy". The
// simulator's side (NFCSimulation.h) presents tags and cancels the sheet.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"

namespace CoreNFC {

using Bytes = std::vector<std::uint8_t>;

// One record as the reader delivers it.
struct NFCNDEFPayload {
    Bytes identifier;
    Bytes payload;
    Bytes type;
    // The record's 3-bit type name format, 0 to 7 (7 is reserved).
    std::uint8_t typeNameFormat = 0;
};

struct NFCNDEFMessage {
    std::vector<NFCNDEFPayload> records;
};

enum class NFCReaderErrorCode : int {
    readerErrorUnsupportedFeature = 1,
    readerSessionInvalidationErrorUserCanceled = 200,
    readerSessionInvalidationErrorSessionTimeout = 201,
    readerSessionInvalidationErrorSessionTerminatedUnexpectedly = 202,
    readerSessionInvalidationErrorSystemIsBusy = 203,
    readerSessionInvalidationErrorFirstNDEFTagRead = 204,
};

struct NFCReaderError {
    NFCReaderErrorCode code;
    std::string localizedDescription;
};

class NFCNDEFReaderSession;

class NFCNDEFReaderSessionDelegate {
public:
    virtual ~NFCNDEFReaderSessionDelegate() = default;
    // didInvalidateWithError: the session has ended; it delivers nothing more.
    virtual void readerSession(NFCNDEFReaderSession& session, const NFCReaderError& error) = 0;
    // didDetectNDEFs: one detection, the tag's messages in order.
    virtual void readerSession(NFCNDEFReaderSession& session, const std::vector<NFCNDEFMessage>& messages) = 0;
};

class NFCNDEFReaderSession : public std::enable_shared_from_this<NFCNDEFReaderSession> {
public:
    // How long a session reads before it ends on its own.
    static constexpr Dispatch::Duration kTimeLimit = std::chrono::seconds(60);

    // True when the phone can read NDEF tags.
    static bool readingAvailable();

    static std::shared_ptr<NFCNDEFReaderSession> create(std::weak_ptr<NFCNDEFReaderSessionDelegate> delegate,
                                                        Dispatch::Queue queue, bool invalidateAfterFirstRead);

    // Shows the sheet and starts reading.
    void begin();
    // Ends the session; the delegate hears of it as the user's cancel.
    void invalidate();

    void setAlertMessage(std::string message);
    std::string alertMessage() const;
    // Begun and not yet ended.
    bool isReady() const;
    bool invalidatesAfterFirstRead() const { return invalidateAfterFirstRead_; }

    NFCNDEFReaderSession(std::weak_ptr<NFCNDEFReaderSessionDelegate> delegate, Dispatch::Queue queue,
                         bool invalidateAfterFirstRead);

private:
    friend class NFCSimulation;
    // Ends the session with that reason (once); the delegate hears of it on
    // the session's queue.
    void end(NFCReaderErrorCode reason);
    // Hands a detection to the delegate when the session still reads then.
    void detect(std::vector<NFCNDEFMessage> messages);

    std::weak_ptr<NFCNDEFReaderSessionDelegate> delegate_;
    Dispatch::Queue queue_;
    const bool invalidateAfterFirstRead_;

    mutable std::mutex mutex_;
    bool begun_ = false;
    bool ended_ = false;
    std::string alertMessage_;
    Dispatch::Timer timeLimit_;
};

}  // namespace CoreNFC
