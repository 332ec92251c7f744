#include "Tavrix/Library/rf/iClassLink.h"

void iClassDataAvailable(const std::uint8_t*, std::size_t) {
    // No module exchange is in progress before the RF layer exists.
}
