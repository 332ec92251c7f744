#pragma once
// The printer's full status: 15 conditions decoded from the 32-bit status
// word (little-endian bytes 2 to 5 of the 6-byte status reply). The other
// 17 bits of the word carry nothing this library reads.
#include <array>
#include <cstdint>
#include <string_view>

class PrinterStatus {
public:
    // One row per condition: its getter name and its bit in the word.
    struct Flag {
        std::string_view name;  // "StsNOPAPER", ...
        int bit;
        bool PrinterStatus::*field;
    };
    static const std::array<Flag, 15>& FlagTable();

    PrinterStatus() = default;  // every flag false
    static PrinterStatus initWithStatus(std::uint32_t word);

    bool StsNOPAPER() const { return statusNOPAPER; }
    bool StsNEARENDPAP() const { return statusNEARENDPAP; }
    bool StsTICKETOUT() const { return statusTICKETOUT; }
    bool StsNOHEAD() const { return statusNOHEAD; }
    bool StsNOCOVER() const { return statusNOCOVER; }
    bool StsSPOOLING() const { return statusSPOOLING; }
    bool StsPAPERROLLING() const { return statusPAPERROLLING; }
    bool StsLFPRESSED() const { return statusLFPRESSED; }
    bool StsFFPRESSED() const { return statusFFPRESSED; }
    bool StsOVERTEMP() const { return statusOVERTEMP; }
    bool StsHLVOLT() const { return statusHLVOLT; }
    bool StsPAPERJAM() const { return statusPAPERJAM; }
    bool StsCUTERROR() const { return statusCUTERROR; }
    bool StsRAMERROR() const { return statusRAMERROR; }
    bool StsEEPROMERROR() const { return statusEEPROMERROR; }

    // The flag of a getter name ("StsNOPAPER"); false for an unknown name.
    bool Sts(std::string_view name) const;

private:
    bool statusNOPAPER = false;
    bool statusNEARENDPAP = false;
    bool statusTICKETOUT = false;
    bool statusNOHEAD = false;
    bool statusNOCOVER = false;
    bool statusSPOOLING = false;
    bool statusPAPERROLLING = false;
    bool statusLFPRESSED = false;
    bool statusFFPRESSED = false;
    bool statusOVERTEMP = false;
    bool statusHLVOLT = false;
    bool statusPAPERJAM = false;
    bool statusCUTERROR = false;
    bool statusRAMERROR = false;
    bool statusEEPROMERROR = false;
};
