#include "Selvoran/Printers/PrnGenericCommands.h"

#include <initializer_list>

namespace {

PrnGenericCommands::Bytes bytes(std::initializer_list<std::uint8_t> list) {
    PrnGenericCommands::Bytes out;
    out.reserve(list.size());
    for (std::uint8_t b : list) out.push_back(b);
    return out;
}

}  // namespace

using B = PrnGenericCommands::Bytes;

B PrnGenericCommands::GetCMD_CAN() { return bytes({0x18}); }
B PrnGenericCommands::GetCMD_LF() { return bytes({0x0A}); }
B PrnGenericCommands::GetCMD_ESCPOSANDCAN() { return bytes({0x1C, 0x3C, 0x45, 0x50, 0x4F, 0x53, 0x3E, 0x18}); }
B PrnGenericCommands::GetCMD_GETPRNID() { return bytes({0x1D, 0x49, 0x01}); }
B PrnGenericCommands::GetCMD_GETPRNIDFF() { return bytes({0x1D, 0x49, 0xFF}); }
B PrnGenericCommands::GetCMD_GETPRNID5() { return bytes({0x1D, 0x49, 0x05}); }
B PrnGenericCommands::GetCMD_GETPRNFWREL() { return bytes({0x1D, 0x49, 0x03}); }
B PrnGenericCommands::GetCMD_GETPRNFULLSTS() { return bytes({0x10, 0x04, 0x14}); }
B PrnGenericCommands::GetCMD_GETPRNFEATURES() { return bytes({0x1C, 0xDD, 0x01, 0xFF, 0x00}); }
B PrnGenericCommands::GetCMD_TEXT_PRINTMODE() { return bytes({0x1B, 0x21}); }
B PrnGenericCommands::GetCMD_TEXT_PRINTMODE_RESET() { return bytes({0x1B, 0x21, 0x00}); }
B PrnGenericCommands::GetCMD_TEXT_JUSTIFICATION() { return bytes({0x1B, 0x61}); }
B PrnGenericCommands::GetCMD_TEXT_FSIZE() { return bytes({0x1D, 0x21}); }
B PrnGenericCommands::GetCMD_TEXT_FSIZE_RESET() { return bytes({0x1D, 0x21, 0x00}); }
B PrnGenericCommands::GetCMD_TEXT_LALIGN() { return bytes({0x1D, 0x4C}); }
B PrnGenericCommands::GetCMD_TEXT_PRINTWIDTH() { return bytes({0x1D, 0x57}); }
