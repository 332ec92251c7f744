#include "Selvoran/Other/PrinterStatus.h"

const std::array<PrinterStatus::Flag, 15>& PrinterStatus::FlagTable() {
    static const std::array<Flag, 15> table = {{
        {"StsNOPAPER", 0, &PrinterStatus::statusNOPAPER},
        {"StsNEARENDPAP", 2, &PrinterStatus::statusNEARENDPAP},
        {"StsTICKETOUT", 5, &PrinterStatus::statusTICKETOUT},
        {"StsNOHEAD", 8, &PrinterStatus::statusNOHEAD},
        {"StsNOCOVER", 9, &PrinterStatus::statusNOCOVER},
        {"StsSPOOLING", 10, &PrinterStatus::statusSPOOLING},
        {"StsPAPERROLLING", 11, &PrinterStatus::statusPAPERROLLING},
        {"StsLFPRESSED", 13, &PrinterStatus::statusLFPRESSED},
        {"StsFFPRESSED", 14, &PrinterStatus::statusFFPRESSED},
        {"StsOVERTEMP", 16, &PrinterStatus::statusOVERTEMP},
        {"StsHLVOLT", 19, &PrinterStatus::statusHLVOLT},
        {"StsPAPERJAM", 22, &PrinterStatus::statusPAPERJAM},
        {"StsCUTERROR", 24, &PrinterStatus::statusCUTERROR},
        {"StsRAMERROR", 26, &PrinterStatus::statusRAMERROR},
        {"StsEEPROMERROR", 27, &PrinterStatus::statusEEPROMERROR},
    }};
    return table;
}

PrinterStatus PrinterStatus::initWithStatus(std::uint32_t word) {
    PrinterStatus s;
    for (const Flag& f : FlagTable()) s.*(f.field) = ((word >> f.bit) & 1u) != 0;
    return s;
}

bool PrinterStatus::Sts(std::string_view name) const {
    for (const Flag& f : FlagTable())
        if (f.name == name) return this->*(f.field);
    return false;
}
