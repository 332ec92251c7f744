#include "Selvoran/Printers/PrnModels.h"

#include "Selvoran/Log/LibLog.h"

PrnSvModel::PrnSvModel(std::size_t index, std::shared_ptr<CommPort> port)
    : SelvoranPrinterBase(std::move(port)), index_(index) {
    const PrnModelRow& row = PrnModelTable()[index];
    int dots = row.dots;
    int dpi = row.dpi;
    switch (row.features) {
    case PrnModelRow::Features::None: break;
    case PrnModelRow::Features::Default: InitPrinterFeatures(); break;
    case PrnModelRow::Features::Read:
        GETFEATURES_AVAILABLE = true;
        InitPrinterFeatures();
        if (printerFeatures && printerFeatures->StsFEAT_DESC_300dpi()) {
            dots = row.dots300;
            dpi = row.dpi300;
            LibLog::LogInfo(__func__, "300 dpi printer version");
        } else {
            LibLog::LogInfo(__func__, "200 dpi printer version");
        }
        break;
    }
    PRINTER_NAME = row.name;
    PAPER_WIDTH = dots;
    PRINTER_RESOLUTION = dpi;
    PRINT_ADD_PAGE_WIDTH = row.addPageWidth;
    PRINTER_COMPRESSIONTYPE = 1;
    TAB_CODEPAGE_TYPE = PrnCodePageTypes();
    TAB_CODEPAGE_CMD = PrnCodePageCommands();
}
