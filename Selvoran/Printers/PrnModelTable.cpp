#include "Selvoran/Printers/PrnModelTable.h"

#include "Selvoran/Text/CodePageTables.h"

namespace {
using F = PrnModelRow::Features;
}

const std::array<PrnModelRow, kPrnModelCount>& PrnModelTable() {
    static const std::array<PrnModelRow, kPrnModelCount> table = {{
        {1, "PrnSvOrbaiOS", {95, 101, 148, 163, 166, 179}, 6, "Selvoran ORBA", 608, 204, 0, 0, false, F::Default},
        {2, "PrnSvNx3iOS", {161, 523}, 2, "Selvoran NX3", 576, 204, 0, 0, false, F::Default},
        {3, "PrnSvR3iOS", {522}, 1, "Selvoran R3", 576, 204, 0, 0, false, F::Default},
        {4, "PrnSvRtm418E2iOS", {154}, 1, "Selvoran RTM418HII-ETH 200dpi", 1600, 200, 0, 0, false, F::Default},
        {5, "PrnSvRtm418E3iOS", {162}, 1, "Selvoran RTM418HII-ETH 300dpi", 2368, 300, 0, 0, false, F::Default},
        {6, "PrnSvP1P3iOS", {142}, 1, "Selvoran P1/P3", 576, 204, 0, 0, false, F::Default},
        {7, "PrnSvWRT80iOS", {93, 126, 149}, 3, "Selvoran WRT80", 608, 204, 0, 0, false, F::Default},
        {8, "PrnSvRTM502iOS", {117}, 1, "Selvoran RTM502/TR502", 640, 204, 960, 300, false, F::Read},
        {9, "PrnSvLx3360HiOS", {167}, 1, "Selvoran LX3360H", 448, 204, 0, 0, false, F::Default},
        {10, "PrnSvLx3380HiOS", {168}, 1, "Selvoran LX3380H", 608, 204, 0, 0, false, F::Default},
        {11, "PrnSvEunoiOS", {550}, 1, "Selvoran E-uno", 384, 203, 0, 0, false, F::Default},
        {12, "PrnSvRTM250HiOS", {515}, 1, "Selvoran RTM250H/C302H", 416, 203, 0, 0, true, F::Default},
        {13, "PrnSvRTM280HiOS", {520}, 1, "Selvoran RTM280H/TR280", 640, 204, 976, 300, true, F::Read},
        {14, "PrnSvWT80iOS", {185}, 1, "Selvoran WT80", 640, 204, 0, 0, false, F::None},
        {15, "PrnSvWRT80IIIiOS", {517}, 1, "Selvoran WRT80III", 608, 204, 0, 0, false, F::Default},
        {16, "PrnSvPocketiOS", {153, 561}, 2, "Selvoran Pocket", 384, 203, 0, 0, false, F::Default},
        {17, "PrnSvRtm418H2iOS", {88}, 1, "Selvoran RTM418H 200dpi", 1600, 200, 0, 0, false, F::Default},
        {18, "PrnSvRtm418H3iOS", {89}, 1, "Selvoran RTM418H 300dpi", 2368, 300, 0, 0, false, F::Default},
        {19, "PrnSvQL60iOS", {173}, 1, "Selvoran QL60", 448, 204, 0, 0, false, F::Default},
        {20, "PrnSvQL80iOS", {172}, 1, "Selvoran QL80", 608, 204, 0, 0, false, F::Default},
        {21, "PrnSvLX02HiOS", {535}, 1, "Selvoran LX02H", 384, 204, 0, 0, false, F::Default},
        {22, "PrnSvMax2iOS", {159}, 1, "Selvoran mMAX2/MAX2", 384, 204, 0, 0, false, F::Default},
        {23, "PrnSvMax4iOS", {524}, 1, "Selvoran MAX4", 832, 204, 0, 0, false, F::Default},
        {24, "PrnSvR80iOS", {567}, 1, "Selvoran R80", 640, 204, 0, 0, false, F::Default},
        {25, "PrnSvKTM60IIIiOS", {541}, 1, "Selvoran KTM60III", 448, 204, 0, 0, false, F::Default},
        {26, "PrnSvKTM112IIIiOS", {549}, 1, "Selvoran KTM112III", 832, 204, 0, 0, false, F::Default},
        {27, "PrnSvWT80300dpiiOS", {530}, 1, "Selvoran WT80", 960, 300, 0, 0, false, F::None},
    }};
    return table;
}

const std::vector<std::uint8_t>& PrnCodePageTypes() {
    static const std::vector<std::uint8_t> types = [] {
        std::vector<std::uint8_t> v;
        for (int t : {CP_PC437, CP_PC850, CP_PC860, CP_PC863, CP_PC865, CP_PC858})
            v.push_back(static_cast<std::uint8_t>(t));
        return v;
    }();
    return types;
}

const std::vector<std::uint8_t>& PrnCodePageCommands() {
    static const std::vector<std::uint8_t> commands = [] {
        std::vector<std::uint8_t> v;
        for (int n : {0, 2, 3, 4, 5, 19}) v.push_back(static_cast<std::uint8_t>(n));
        return v;
    }();
    return commands;
}
