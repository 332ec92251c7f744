#pragma once
// What a Selvoran printer is, seen from the printer: the model it is for a
// printer id (name, print width, resolution), the bits of its full-status
// word and the bytes of its feature reply.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct PrinterModel {
    const char* name;
    std::vector<int> ids;
    int dots;
    int dpi;
    // Models with a 300-dpi mechanism variant, told apart by a feature flag.
    int dots300 = 0;
    int dpi300 = 0;
};

// The 27 models, in table order.
const std::vector<PrinterModel>& printerModels();
// The model whose id list holds `id`, or nothing.
const PrinterModel* modelForId(int id);

// Print geometry of a printer: dots across the page and dots per inch.
struct PrinterGeometry {
    int dots = 608;
    int dpi = 204;
};
// Geometry of the model of `id` (its 300-dpi variant when `dpi300` and the
// model has one), or nothing for an id of no model.
std::optional<PrinterGeometry> geometryForId(int id, bool dpi300);

// Full-status bits by flag name ("StsNOPAPER" ...), in status-word order.
struct StatusFlag {
    const char* name;
    int bit;
};
const std::vector<StatusFlag>& statusFlags();
// The bit of a flag name (letter case ignored), or nothing.
std::optional<int> statusBit(std::string_view name);

// Status bits the simulator uses itself.
constexpr std::uint32_t kStsNoPaper = 1u << 0;
constexpr std::uint32_t kStsSpooling = 1u << 10;
constexpr std::uint32_t kStsPaperRolling = 1u << 11;

// Feature flag bytes 1 to 6 of the feature reply (index 0 is byte 1).
using FeatureBytes = std::array<std::uint8_t, 6>;
constexpr int kFeatureBluetoothByte = 0, kFeatureBluetoothBit = 3;
constexpr int kFeature300dpiByte = 5, kFeature300dpiBit = 1;

}  // namespace sim
