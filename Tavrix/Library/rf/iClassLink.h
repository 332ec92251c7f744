#pragma once
// The secure module's receive side. The module link comes with the RF layer;
// until then its data is not used.
#include <cstddef>
#include <cstdint>

// Module data from the sled (on the I/O thread).
void iClassDataAvailable(const std::uint8_t* bytes, std::size_t length);
