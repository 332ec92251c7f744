#pragma once
// The printer's fixed command byte strings; each call answers a new block.
#include <cstdint>
#include <vector>

class PrnGenericCommands {
public:
    using Bytes = std::vector<std::uint8_t>;
    static Bytes GetCMD_CAN();                   // 18
    static Bytes GetCMD_LF();                    // 0A
    static Bytes GetCMD_ESCPOSANDCAN();          // 1C 3C 45 50 4F 53 3E 18 (FS "<EPOS>" CAN)
    static Bytes GetCMD_GETPRNID();              // 1D 49 01
    static Bytes GetCMD_GETPRNIDFF();            // 1D 49 FF
    static Bytes GetCMD_GETPRNID5();             // 1D 49 05
    static Bytes GetCMD_GETPRNFWREL();           // 1D 49 03
    static Bytes GetCMD_GETPRNFULLSTS();         // 10 04 14
    static Bytes GetCMD_GETPRNFEATURES();        // 1C DD 01 FF 00
    static Bytes GetCMD_TEXT_PRINTMODE();        // 1B 21
    static Bytes GetCMD_TEXT_PRINTMODE_RESET();  // 1B 21 00
    static Bytes GetCMD_TEXT_JUSTIFICATION();    // 1B 61
    static Bytes GetCMD_TEXT_FSIZE();            // 1D 21
    static Bytes GetCMD_TEXT_FSIZE_RESET();      // 1D 21 00
    static Bytes GetCMD_TEXT_LALIGN();           // 1D 4C
    static Bytes GetCMD_TEXT_PRINTWIDTH();       // 1D 57
};
