/*
 * Runs Plugin::printImageWithParameters through PerformFunctionCall in the Common variant, passing
 * environment, parameters and result on unchanged.
 */
#include "FunctionHandlers.h"
#include "Plugin.h"
#include "iOS_SupportFunctions.h"

ORVITANE_HANDLER(Orvitane_PrintImage) {
    (void)functionId;
    return fmlib::PerformFunctionCall(&Plugin::printImageWithParameters, fmlib::HandlerVariant::Common,
                                      environment, parameters, result);
}
