/*
 * Finds the model class for a printer id by walking a fixed list of entries, each holding plain
 * function pointers to one class's id list and factory. The walk reads ids without building
 * anything; the first match is constructed with the port and returned at once. The list is built
 * once and only read afterwards.
 */
#include "Selvoran/Printers/PrnSupported.h"

#include <array>

#include "Selvoran/Log/LibLog.h"
#include "Selvoran/Printers/PrnModels.h"

namespace {

// Erases the model type, so that classes with no common static interface can sit in one array.
struct ModelEntry {
    std::vector<int> (*ids)();
    std::shared_ptr<SelvoranPrinterBase> (*make)(std::shared_ptr<CommPort>);
    std::size_t index;
};

template <class Model>
ModelEntry entry() {
    // The factories return shared pointers to different classes, so their addresses do not fit one
    // pointer type. The lambda converts the result to the base pointer and, capturing nothing,
    // becomes a plain function pointer itself.
    return {&Model::GetPRINTER_LISTID,
            [](std::shared_ptr<CommPort> port) -> std::shared_ptr<SelvoranPrinterBase> {
                return Model::initWithComm(std::move(port));
            },
            Model::kIndex};
}

// In the order of the model table.
const std::array<ModelEntry, kPrnModelCount>& models() {
    // Too many entries do not compile, but one too few does: the last element would then hold null
    // function pointers, which GetPrinterClass would call.
    static const std::array<ModelEntry, kPrnModelCount> list = {{
        entry<PrnSvOrbaiOS>(),     entry<PrnSvNx3iOS>(),       entry<PrnSvR3iOS>(),         entry<PrnSvRtm418E2iOS>(),
        entry<PrnSvRtm418E3iOS>(), entry<PrnSvP1P3iOS>(),      entry<PrnSvWRT80iOS>(),      entry<PrnSvRTM502iOS>(),
        entry<PrnSvLx3360HiOS>(),  entry<PrnSvLx3380HiOS>(),   entry<PrnSvEunoiOS>(),       entry<PrnSvRTM250HiOS>(),
        entry<PrnSvRTM280HiOS>(),  entry<PrnSvWT80iOS>(),      entry<PrnSvWRT80IIIiOS>(),   entry<PrnSvPocketiOS>(),
        entry<PrnSvRtm418H2iOS>(), entry<PrnSvRtm418H3iOS>(),  entry<PrnSvQL60iOS>(),       entry<PrnSvQL80iOS>(),
        entry<PrnSvLX02HiOS>(),    entry<PrnSvMax2iOS>(),      entry<PrnSvMax4iOS>(),       entry<PrnSvR80iOS>(),
        entry<PrnSvKTM60IIIiOS>(), entry<PrnSvKTM112IIIiOS>(), entry<PrnSvWT80300dpiiOS>(),
    }};
    return list;
}

}  // namespace

bool PrnSupported::IsThisPrinter(int printerId, const std::vector<int>& ids) {
    // An empty list matches no id, and a repeated id changes nothing.
    for (int id : ids)
        if (id == printerId) return true;
    return false;
}

std::shared_ptr<SelvoranPrinterBase> PrnSupported::GetPrinterClass(int printerId, std::shared_ptr<CommPort> port,
                                                                   SelvoranLibError* error) {
    for (const ModelEntry& model : models()) {
        // When two models list the same id, the earlier entry wins.
        if (!IsThisPrinter(printerId, model.ids())) continue;
        auto printer = model.make(port);
        LibLog::LogInfo(__func__, "Found Printer %s", printer->GetPrinterName().c_str());
        return printer;
    }
    LibLog::LogError(__func__, "Printer not Recognized or Supported (id %d)", printerId);
    SelvoranError::Create(error, 6, "Printer not Recognized or Supported");
    return nullptr;
}
