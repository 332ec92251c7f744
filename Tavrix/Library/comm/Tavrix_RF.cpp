// The facade's RF side. The RF session and card layers are not built yet:
// every operation fails with the library's "not implemented" error without
// touching the sled.
#include "Tavrix/Library/comm/Tavrix.h"
#include "Tavrix/Library/misc/TVUNIGlobals.h"

namespace {
constexpr int kNotImplemented = -15;
void notAvailable(LibError* error) { setLibError(error, TVUNIGlobals::emsrError(kNotImplemented)); }
}  // namespace

bool Tavrix::rfInit(int, LibError* error) {
    notAvailable(error);
    return false;
}

bool Tavrix::rfClose(LibError* error) {
    notAvailable(error);
    return false;
}

bool Tavrix::rfRemoveCard(int, LibError* error) {
    notAvailable(error);
    return false;
}

bool Tavrix::mfAuthByKey(int, char, int, const std::optional<Bytes>&, LibError* error) {
    notAvailable(error);
    return false;
}

std::optional<Tavrix::Bytes> Tavrix::mfRead(int, int, int, LibError* error) {
    notAvailable(error);
    return std::nullopt;
}

int Tavrix::mfWrite(int, int, const std::optional<Bytes>&, LibError* error) {
    notAvailable(error);
    return 0;
}

std::optional<Tavrix::Bytes> Tavrix::iso15693Read(int, int, int, LibError* error) {
    notAvailable(error);
    return std::nullopt;
}

int Tavrix::iso15693Write(int, int, const std::optional<Bytes>&, LibError* error) {
    notAvailable(error);
    return 0;
}

std::optional<Tavrix::Bytes> Tavrix::iso15693GetBlocksSecurityStatus(int, int, int, LibError* error) {
    notAvailable(error);
    return std::nullopt;
}

bool Tavrix::iso15693LockBlock(int, int, LibError* error) {
    notAvailable(error);
    return false;
}
