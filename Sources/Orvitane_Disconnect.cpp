/*
 * Hands the external disconnect call to Plugin::disconnectWithParameters through
 * PerformFunctionCall and returns what that answers.
 */
#include "FunctionHandlers.h"
#include "Plugin.h"
#include "iOS_SupportFunctions.h"

ORVITANE_HANDLER(Orvitane_Disconnect) {
    (void)functionId;
    return fmlib::PerformFunctionCall(&Plugin::disconnectWithParameters, fmlib::HandlerVariant::Common,
                                      environment, parameters, result);
}
