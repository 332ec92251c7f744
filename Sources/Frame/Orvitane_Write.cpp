#include "Sources/Commands/Plugin.h"
#include "Sources/Frame/FunctionHandlers.h"
#include "Sources/Frame/iOS_SupportFunctions.h"

ORVITANE_HANDLER(Orvitane_Write) {
    (void)functionId;
    return fmlib::PerformFunctionCall(&Plugin::writeWithParameters, fmlib::HandlerVariant::Common, environment,
                                      parameters, result);
}
