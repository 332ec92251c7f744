#pragma once
// Stand-in of the platform's byte streams, as an accessory session hands
// them out: an input stream the app reads from and an output stream it
// writes to. A stream is scheduled on one or more run loops; its events reach
// its delegate as items on those run loops.
//
// Event rules (the ones the drivers rely on):
// - open(): the status becomes Open at once (unless the far end holds the
//   open back), then OpenCompleted is delivered; an output stream then gets
//   HasSpaceAvailable, an input stream HasBytesAvailable when bytes wait.
// - Input: HasBytesAvailable is delivered when bytes arrive and no such
//   event is still undelivered; after a delegate call that read something
//   while bytes remain, it is delivered again. A delegate that reads nothing
//   is not called again until more bytes arrive.
// - Output: HasSpaceAvailable follows every write that took bytes and the end
//   of a stall.
// - The accessory leaving (or the far end ending the link): status AtEnd and
//   EndEncountered; the bytes that had arrived can still be read, after them
//   read() answers 0. A far-end failure: status Error and ErrorOccurred.
// - A closed stream delivers no more events.
// Every call may come from any thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Dispatch/Dispatch.h"

namespace EA {

// Run-loop mode of every scheduling; the stand-in runs all modes alike.
inline constexpr const char* kDefaultRunLoopMode = "kCFRunLoopDefaultMode";

enum class StreamStatus : int {
    NotOpen = 0,
    Opening = 1,
    Open = 2,
    Reading = 3,
    Writing = 4,
    AtEnd = 5,
    Closed = 6,
    Error = 7,
};

// The values are the platform's event codes (a delegate may compare codes).
enum class StreamEvent : unsigned {
    None = 0,
    OpenCompleted = 1,
    HasBytesAvailable = 2,
    HasSpaceAvailable = 4,
    ErrorOccurred = 8,
    EndEncountered = 16,
};

class Stream;

class StreamDelegate {
public:
    virtual ~StreamDelegate() = default;
    // Runs on a run loop the stream is scheduled on.
    virtual void stream(Stream& aStream, StreamEvent eventCode) = 0;
};

namespace detail {
struct StreamCore;
}

class Stream : public std::enable_shared_from_this<Stream> {
public:
    virtual ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    void open();
    void close();
    StreamStatus streamStatus() const;

    // The delegate is held weakly.
    void setDelegate(std::weak_ptr<StreamDelegate> delegate);
    std::shared_ptr<StreamDelegate> delegate() const;

    void scheduleInRunLoop(Dispatch::RunLoop& runLoop, const std::string& mode = kDefaultRunLoopMode);
    void removeFromRunLoop(Dispatch::RunLoop& runLoop, const std::string& mode = kDefaultRunLoopMode);

    // The protocol of the session this stream belongs to.
    const std::string& protocolString() const;

protected:
    explicit Stream(std::shared_ptr<detail::StreamCore> core);
    std::shared_ptr<detail::StreamCore> core_;
};

class InputStream : public Stream {
public:
    explicit InputStream(std::shared_ptr<detail::StreamCore> core) : Stream(std::move(core)) {}
    // Reads up to `maxLength` bytes: answers the count, 0 at the end of the
    // stream (or when nothing waits), -1 when the stream is not open or failed.
    long read(std::uint8_t* buffer, std::size_t maxLength);
    bool hasBytesAvailable() const;
};

class OutputStream : public Stream {
public:
    explicit OutputStream(std::shared_ptr<detail::StreamCore> core) : Stream(std::move(core)) {}
    // Writes up to `length` bytes: answers the count taken (0 when there is
    // no space), -1 when the stream is not open, at its end or failed.
    long write(const std::uint8_t* bytes, std::size_t length);
    bool hasSpaceAvailable() const;
};

}  // namespace EA
