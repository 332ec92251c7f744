/*
 * Copies the ID into fixed storage, cutting it to kMaxIdBytes, and makes its text afresh on each
 * tag() call.
 */
#include "Sources/Reader/QRFTag.h"

#include <algorithm>

#include "Sources/Reader/TagHelper.h"

QRFTag::QRFTag(const std::uint8_t* id, std::size_t length, double timestamp)
    : _length(static_cast<std::uint8_t>(std::min(length, kMaxIdBytes))), _timestamp(timestamp) {
    // Bytes past _length stay uninitialised, so nothing may read beyond it.
    std::copy(id, id + _length, _id.begin());
}

std::string QRFTag::tag() const { return TagHelper::getStringFromBytes(_id.data(), _length); }
