/*
 * Gives manager states a printable name and builds each Bluetooth error as a fresh value, so a
 * caller may change its copy freely.
 */
#include "Platform/CoreBluetooth/CBTypes.h"

namespace CB {

const char* toString(CBManagerState state) {
    switch (state) {
    case CBManagerState::Unknown: return "unknown";
    case CBManagerState::Resetting: return "resetting";
    case CBManagerState::Unsupported: return "unsupported";
    case CBManagerState::Unauthorized: return "unauthorized";
    case CBManagerState::PoweredOff: return "poweredOff";
    case CBManagerState::PoweredOn: return "poweredOn";
    }
    // Reached only by a value outside the enumerators, such as a cast integer. Without a default
    // case, compilers can warn about a state left unnamed.
    return "unknown";
}

namespace Errors {
CBError connectionFailed() { return {"CBErrorDomain", 10, "The connection failed."}; }
CBError peripheralDisconnected() { return {"CBErrorDomain", 7, "The specified device has disconnected from us."}; }
CBError writeNotPermitted() { return {"CBATTErrorDomain", 3, "Writing is not permitted."}; }
CBError requestNotSupported() { return {"CBATTErrorDomain", 6, "The request is not supported."}; }
}  // namespace Errors

}  // namespace CB
