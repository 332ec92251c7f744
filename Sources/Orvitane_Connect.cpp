/*
 * Hands the external connect call to Plugin::connectWithParameters through PerformFunctionCall,
 * using the Common variant.
 */
#include "FunctionHandlers.h"
#include "Plugin.h"
#include "iOS_SupportFunctions.h"

ORVITANE_HANDLER(Orvitane_Connect) {
    (void)functionId;
    return fmlib::PerformFunctionCall(&Plugin::connectWithParameters, fmlib::HandlerVariant::Common,
                                      environment, parameters, result);
}
