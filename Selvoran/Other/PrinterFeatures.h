#pragma once
// The printer's feature flags, from the reply to the features request:
// byte 0 holds a count n in its low four bits and the reply is valid when
// its length is n or n + 1; bytes 1 to 6 carry the flags (table in the .cpp).
// Only the 300-dpi flag is read by this library.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

class PrinterFeatures {
public:
    // The 42 flags in declared order.
    enum Feature : int {
        FEAT_ITF_RS232,
        FEAT_ITF_USB,
        FEAT_ITF_ETH,
        FEAT_ITF_BLUETOOTH,
        FEAT_ITF_WIFI,
        FEAT_ITF_IRDA,
        FEAT_ITF_CENTRONICS,
        FEAT_SENS_PAPER,
        FEAT_SENS_NOTCH,
        FEAT_SENS_PAPOUT,
        FEAT_SENS_CUTTER,
        FEAT_SENS_PAP_NOTCH,
        FEAT_SENS_NPE,
        FEAT_MEC_CUTTER,
        FEAT_MEC_EJECTER,
        FEAT_MEC_FEEDER,
        FEAT_MEC_STACKER,
        FEAT_MEC_ANTIJAM,
        FEAT_MEC_REWINDER,
        FEAT_MEC_SELECTOR,
        FEAT_MEC_GUIDE6SENS,
        FEAT_ADDIN_BCREADER,
        FEAT_ADDIN_RFID,
        FEAT_ADDIN_CHIPCARD,
        FEAT_ADDIN_SD_MMC,
        FEAT_ADDIN_LCD,
        FEAT_ADDIN_DIPSWITCH,
        FEAT_SW_BARCODEC2D,
        FEAT_SW_TRUETYPE,
        FEAT_SW_VERYNOTCH,
        FEAT_SW_VERIPRINT,
        FEAT_SW_BICOLOR,
        FEAT_SW_MASSSTORAGE,
        FEAT_SW_FONT_BIG5,
        FEAT_SW_FONT_GB2312,
        FEAT_DESC_POS,
        FEAT_DESC_300dpi,
        FEAT_GUIDE_RTM502,
        FEAT_MEC_ANNULLO,
        FEAT_TOP_NOTCH,
        FEAT_AERO,
        FEAT_GRAYSCALE_4BIT,
        kFeatureCount
    };

    // Where each flag sits: reply byte (1..6) and bit (0 = least significant).
    struct Place {
        Feature feature;
        std::string_view name;  // "StsFEAT_DESC_300dpi", ...
        int byte;
        int bit;
    };
    static const std::array<Place, kFeatureCount>& PlaceTable();

    PrinterFeatures() = default;  // every flag false
    // Nothing when the length check fails.
    static std::optional<PrinterFeatures> initWithBuffer(std::span<const std::uint8_t> reply);

    bool Sts(Feature f) const { return f >= 0 && f < kFeatureCount && flags_[static_cast<std::size_t>(f)]; }
    bool StsFEAT_DESC_300dpi() const { return Sts(FEAT_DESC_300dpi); }

private:
    std::array<bool, kFeatureCount> flags_{};
};
