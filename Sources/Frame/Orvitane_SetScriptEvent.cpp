#include "Sources/Commands/Plugin.h"
#include "Sources/Frame/FunctionHandlers.h"
#include "Sources/Frame/iOS_SupportFunctions.h"

ORVITANE_HANDLER(Orvitane_SetScriptEvent) {
    (void)functionId;
    return fmlib::PerformFunctionCall(&Plugin::setScriptEventWithParameters, fmlib::HandlerVariant::AddFileName,
                                      environment, parameters, result);
}
