#include "Quorvel/IOBuffer.h"

void InitIOBuffer(IOBuffer& buf) {
    buf.data.clear();
    buf.size = 0;
    buf.readPos = 0;
    buf.writePos = 0;
}

void FreeIOBuffer(IOBuffer& buf) {
    std::vector<std::uint8_t>().swap(buf.data);
    buf.size = 0;
    buf.readPos = 0;
    buf.writePos = 0;
}
