#include "Tavrix/Library/rf/RFWrapper.h"

void RFWrapper::dataAvaiable(const std::vector<std::uint8_t>&) {
    // No chip driver runs yet, so there is nothing to hand the bytes to.
}
