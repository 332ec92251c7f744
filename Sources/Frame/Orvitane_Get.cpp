#include "Sources/Commands/Plugin.h"
#include "Sources/Frame/FunctionHandlers.h"
#include "Sources/Frame/iOS_SupportFunctions.h"

ORVITANE_HANDLER(Orvitane_Get) {
    (void)functionId;
    return fmlib::PerformFunctionCall(&Plugin::getWithParameters, fmlib::HandlerVariant::KeepLastErrorOnRead,
                                      environment, parameters, result);
}
