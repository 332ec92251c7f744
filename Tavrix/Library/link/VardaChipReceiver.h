#pragma once
// Where the link hands what the sled's reader chip and secure module send.
// The link knows nothing of the RF layer above it: the RF layer registers a
// receiver with the sled component when it sets up (Varda::setChipReceiver),
// and input that arrives while none is registered is dropped. Both calls come
// on the I/O thread, in the order the bytes arrived; a receiver must not block
// there.
#include <cstddef>
#include <cstdint>
#include <vector>

class VardaChipReceiver {
public:
    virtual ~VardaChipReceiver() = default;
    // A packet of the reader chip's bytes.
    virtual void chipData(std::vector<std::uint8_t> data) = 0;
    // The secure module's data; the bytes are valid only during the call.
    virtual void samData(const std::uint8_t* bytes, std::size_t length) = 0;
};
