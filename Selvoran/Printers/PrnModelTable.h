#pragma once
// The printer models, in the order recognition tries them: the ids each
// answers to, its name, printable width in dots and resolution (a second
// geometry for the two models whose feature flags tell a 300-dpi
// mechanism), whether the raster page header states the page width, and
// how the model gets its feature record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct PrnModelRow {
    enum class Features { Default, Read, None };  // default record, ask the printer, no record

    int row;                // 1-based, as listed
    const char* className;  // the model's class
    std::array<int, 6> ids;
    std::size_t idCount;
    const char* name;
    int dots;
    int dpi;
    int dots300;  // with the 300-dpi feature flag (Features::Read only)
    int dpi300;
    bool addPageWidth;
    Features features;

    std::vector<int> idList() const {
        std::vector<int> out;
        for (std::size_t i = 0; i < idCount; ++i) out.push_back(ids[i]);
        return out;
    }
};

inline constexpr std::size_t kPrnModelCount = 27;
const std::array<PrnModelRow, kPrnModelCount>& PrnModelTable();

// Every model's code-page types in search order and the printer's ESC t
// number for each (PC437, PC850, PC860, PC863, PC865, PC858).
const std::vector<std::uint8_t>& PrnCodePageTypes();
const std::vector<std::uint8_t>& PrnCodePageCommands();
