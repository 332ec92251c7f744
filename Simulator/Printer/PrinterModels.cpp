/*
 * Holds the fixed tables of printer models and status flags and the searches over them. Geometry
 * lookup builds on the id lookup and then chooses between a model's normal and 300-dpi figures.
 * The tables are constant statics, so pointers and references into them stay valid while the
 * program runs.
 */
#include "Simulator/Printer/PrinterModels.h"

#include <cctype>

namespace sim {

const std::vector<PrinterModel>& printerModels() {
    // Each row is name, ids, dots, dpi and, where there is a variant, its dots and dpi; left out,
    // these are 0. Names can repeat, ids don't: modelForId would return only the first row holding
    // an id.
    static const std::vector<PrinterModel> models = {
        {"Selvoran ORBA", {95, 101, 148, 163, 166, 179}, 608, 204},
        {"Selvoran NX3", {161, 523}, 576, 204},
        {"Selvoran R3", {522}, 576, 204},
        {"Selvoran RTM418HII-ETH 200dpi", {154}, 1600, 200},
        {"Selvoran RTM418HII-ETH 300dpi", {162}, 2368, 300},
        {"Selvoran P1/P3", {142}, 576, 204},
        {"Selvoran WRT80", {93, 126, 149}, 608, 204},
        {"Selvoran RTM502/TR502", {117}, 640, 204, 960, 300},
        {"Selvoran LX3360H", {167}, 448, 204},
        {"Selvoran LX3380H", {168}, 608, 204},
        {"Selvoran E-uno", {550}, 384, 203},
        {"Selvoran RTM250H/C302H", {515}, 416, 203},
        {"Selvoran RTM280H/TR280", {520}, 640, 204, 976, 300},
        {"Selvoran WT80", {185}, 640, 204},
        {"Selvoran WRT80III", {517}, 608, 204},
        {"Selvoran Pocket", {153, 561}, 384, 203},
        {"Selvoran RTM418H 200dpi", {88}, 1600, 200},
        {"Selvoran RTM418H 300dpi", {89}, 2368, 300},
        {"Selvoran QL60", {173}, 448, 204},
        {"Selvoran QL80", {172}, 608, 204},
        {"Selvoran LX02H", {535}, 384, 204},
        {"Selvoran mMAX2/MAX2", {159}, 384, 204},
        {"Selvoran MAX4", {524}, 832, 204},
        {"Selvoran R80", {567}, 640, 204},
        {"Selvoran KTM60III", {541}, 448, 204},
        {"Selvoran KTM112III", {549}, 832, 204},
        {"Selvoran WT80", {530}, 960, 300},
    };
    return models;
}

const PrinterModel* modelForId(int id) {
    for (const auto& m : printerModels())
        for (int i : m.ids)
            if (i == id) return &m;
    return nullptr;
}

std::optional<PrinterGeometry> geometryForId(int id, bool dpi300) {
    const PrinterModel* m = modelForId(id);
    if (!m) return std::nullopt;
    // Id 117 with dpi300 gives 960 dots at 300 dpi. Id 168 has no variant, so the request is
    // ignored and it stays at 608 dots and 204 dpi.
    if (dpi300 && m->dots300 > 0) return PrinterGeometry{m->dots300, m->dpi300};
    return PrinterGeometry{m->dots, m->dpi};
}

const std::vector<StatusFlag>& statusFlags() {
    // Bits must stay below 32, since callers shift 1u by them.
    static const std::vector<StatusFlag> flags = {
        {"StsNOPAPER", 0},    {"StsNEARENDPAP", 2}, {"StsTICKETOUT", 5},     {"StsNOHEAD", 8},
        {"StsNOCOVER", 9},    {"StsSPOOLING", 10},  {"StsPAPERROLLING", 11}, {"StsLFPRESSED", 13},
        {"StsFFPRESSED", 14}, {"StsOVERTEMP", 16},  {"StsHLVOLT", 19},       {"StsPAPERJAM", 22},
        {"StsCUTERROR", 24},  {"StsRAMERROR", 26},  {"StsEEPROMERROR", 27},
    };
    return flags;
}

std::optional<int> statusBit(std::string_view name) {
    auto same = [](std::string_view a, std::string_view b) {
        // Lengths must match, so a prefix of a flag name isn't accepted.
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    };
    for (const auto& f : statusFlags())
        if (same(name, f.name)) return f.bit;
    return std::nullopt;
}

}  // namespace sim
