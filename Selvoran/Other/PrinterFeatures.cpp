#include "Selvoran/Other/PrinterFeatures.h"

using F = PrinterFeatures;

const std::array<F::Place, F::kFeatureCount>& PrinterFeatures::PlaceTable() {
    static const std::array<Place, kFeatureCount> table = {{
        {FEAT_ITF_RS232, "StsFEAT_ITF_RS232", 1, 0},
        {FEAT_ITF_USB, "StsFEAT_ITF_USB", 1, 1},
        {FEAT_ITF_ETH, "StsFEAT_ITF_ETH", 1, 2},
        {FEAT_ITF_BLUETOOTH, "StsFEAT_ITF_BLUETOOTH", 1, 3},
        {FEAT_ITF_WIFI, "StsFEAT_ITF_WIFI", 1, 4},
        {FEAT_ITF_IRDA, "StsFEAT_ITF_IRDA", 1, 5},
        {FEAT_ITF_CENTRONICS, "StsFEAT_ITF_CENTRONICS", 1, 6},
        {FEAT_SENS_PAPER, "StsFEAT_SENS_PAPER", 2, 0},
        {FEAT_SENS_NOTCH, "StsFEAT_SENS_NOTCH", 2, 1},
        {FEAT_SENS_PAPOUT, "StsFEAT_SENS_PAPOUT", 2, 2},
        {FEAT_SENS_CUTTER, "StsFEAT_SENS_CUTTER", 2, 3},
        {FEAT_SENS_PAP_NOTCH, "StsFEAT_SENS_PAP_NOTCH", 2, 4},
        {FEAT_SENS_NPE, "StsFEAT_SENS_NPE", 2, 5},
        {FEAT_MEC_CUTTER, "StsFEAT_MEC_CUTTER", 3, 0},
        {FEAT_MEC_EJECTER, "StsFEAT_MEC_EJECTER", 3, 1},
        {FEAT_MEC_FEEDER, "StsFEAT_MEC_FEEDER", 3, 2},
        {FEAT_MEC_STACKER, "StsFEAT_MEC_STACKER", 3, 3},
        {FEAT_MEC_ANTIJAM, "StsFEAT_MEC_ANTIJAM", 3, 4},
        {FEAT_MEC_REWINDER, "StsFEAT_MEC_REWINDER", 3, 5},
        {FEAT_MEC_SELECTOR, "StsFEAT_MEC_SELECTOR", 3, 6},
        {FEAT_MEC_GUIDE6SENS, "StsFEAT_MEC_GUIDE6SENS", 3, 7},
        {FEAT_ADDIN_BCREADER, "StsFEAT_ADDIN_BCREADER", 4, 0},
        {FEAT_ADDIN_RFID, "StsFEAT_ADDIN_RFID", 4, 1},
        {FEAT_ADDIN_CHIPCARD, "StsFEAT_ADDIN_CHIPCARD", 4, 2},
        {FEAT_ADDIN_SD_MMC, "StsFEAT_ADDIN_SD_MMC", 4, 3},
        {FEAT_ADDIN_LCD, "StsFEAT_ADDIN_LCD", 4, 4},
        {FEAT_ADDIN_DIPSWITCH, "StsFEAT_ADDIN_DIPSWITCH", 4, 5},
        {FEAT_SW_BARCODEC2D, "StsFEAT_SW_BARCODEC2D", 5, 0},
        {FEAT_SW_TRUETYPE, "StsFEAT_SW_TRUETYPE", 5, 1},
        {FEAT_SW_VERYNOTCH, "StsFEAT_SW_VERYNOTCH", 5, 2},
        {FEAT_SW_VERIPRINT, "StsFEAT_SW_VERIPRINT", 5, 3},
        {FEAT_SW_BICOLOR, "StsFEAT_SW_BICOLOR", 5, 4},
        {FEAT_SW_MASSSTORAGE, "StsFEAT_SW_MASSSTORAGE", 5, 5},
        {FEAT_SW_FONT_BIG5, "StsFEAT_SW_FONT_BIG5", 5, 6},
        {FEAT_SW_FONT_GB2312, "StsFEAT_SW_FONT_GB2312", 5, 7},
        {FEAT_DESC_POS, "StsFEAT_DESC_POS", 6, 0},
        {FEAT_DESC_300dpi, "StsFEAT_DESC_300dpi", 6, 1},
        {FEAT_GUIDE_RTM502, "StsFEAT_GUIDE_RTM502", 6, 2},
        {FEAT_MEC_ANNULLO, "StsFEAT_MEC_ANNULLO", 6, 3},
        {FEAT_TOP_NOTCH, "StsFEAT_TOP_NOTCH", 6, 4},
        {FEAT_AERO, "StsFEAT_AERO", 6, 5},
        {FEAT_GRAYSCALE_4BIT, "StsFEAT_GRAYSCALE_4BIT", 6, 6},
    }};
    return table;
}

std::optional<PrinterFeatures> PrinterFeatures::initWithBuffer(std::span<const std::uint8_t> reply) {
    if (reply.empty()) return std::nullopt;
    const std::size_t n = reply[0] & 0x0F;
    if (reply.size() != n && reply.size() != n + 1) return std::nullopt;
    PrinterFeatures f;
    for (const Place& p : PlaceTable()) {
        const std::size_t at = static_cast<std::size_t>(p.byte);
        if (at < reply.size()) f.flags_[static_cast<std::size_t>(p.feature)] = ((reply[at] >> p.bit) & 1) != 0;
    }
    return f;
}
