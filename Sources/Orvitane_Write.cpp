/*
 * Runs Plugin::writeWithParameters through PerformFunctionCall in the Common variant and returns
 * what that answers.
 */
#include "FunctionHandlers.h"
#include "Plugin.h"
#include "iOS_SupportFunctions.h"

ORVITANE_HANDLER(Orvitane_Write) {
    (void)functionId;
    return fmlib::PerformFunctionCall(&Plugin::writeWithParameters, fmlib::HandlerVariant::Common,
                                      environment, parameters, result);
}
