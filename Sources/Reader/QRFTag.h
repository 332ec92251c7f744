#pragma once
// One tag seen in one inventory: its ID and the time (seconds since 1970)
// at which the inventory answer was handled. The ID is kept as its bytes, so
// that tracking a large field costs no text per tag; tag() gives the text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Quorvel/TagRecord.h"

class QRFTag {
public:
    static constexpr std::size_t kMaxIdBytes = sizeof(TagRecord::idBytes);

    // The first `length` ID bytes (at most kMaxIdBytes are kept).
    QRFTag(const std::uint8_t* id, std::size_t length, double timestamp);

    // The ID as lowercase hexadecimal ("" for an empty ID).
    std::string tag() const;
    // The ID bytes: two tags are the same tag when these are equal.
    std::string_view id() const { return {reinterpret_cast<const char*>(_id.data()), _length}; }
    double timestamp() const { return _timestamp; }

private:
    std::array<std::uint8_t, kMaxIdBytes> _id;
    std::uint8_t _length;
    double _timestamp;
};
