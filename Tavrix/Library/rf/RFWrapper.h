#pragma once
// The RF layer's entry for reader-chip bytes from the sled. The chip drivers
// come with the RF layer; until then incoming chip bytes are not used.
#include <cstdint>
#include <vector>

class RFWrapper {
public:
    // Reader-chip bytes from the sled (on a global queue).
    static void dataAvaiable(const std::vector<std::uint8_t>& data);
};
