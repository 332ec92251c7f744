/*
 * Runs Plugin::sendRawCommandWithParameters through PerformFunctionCall in the Common variant; the
 * function id plays no part.
 */
#include "FunctionHandlers.h"
#include "Plugin.h"
#include "iOS_SupportFunctions.h"

ORVITANE_HANDLER(Orvitane_RawCommand) {
    (void)functionId;
    return fmlib::PerformFunctionCall(&Plugin::sendRawCommandWithParameters, fmlib::HandlerVariant::Common,
                                      environment, parameters, result);
}
