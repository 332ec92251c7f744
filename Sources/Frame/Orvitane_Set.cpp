#include "Sources/Commands/Plugin.h"
#include "Sources/Frame/FunctionHandlers.h"
#include "Sources/Frame/iOS_SupportFunctions.h"

ORVITANE_HANDLER(Orvitane_Set) {
    (void)functionId;
    return fmlib::PerformFunctionCall(&Plugin::setWithParameters, fmlib::HandlerVariant::Common, environment,
                                      parameters, result);
}
