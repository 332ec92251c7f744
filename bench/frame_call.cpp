// One external function call through the frame, as the host makes it: the
// handler registered at init, called with a host parameter list.
#include <benchmark/benchmark.h>

#include <map>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/FMX/FMX.h"
#include "Sources/Commands/Plugin.h"
#include "Sources/Frame/ParametersUtilities.h"
#include "Sources/Frame/iOS_SupportFunctions.h"
#include "Support/iOS_FMTemplate/iOS_FMTemplate.h"

namespace {

// The least host that registers the plug-in's functions.
class BenchHost : public fmx::HostDelegate {
public:
    fmx::errcode registerFunction(const fmx::QuadChar&, fmx::int16 id, const fmx::Text&, const fmx::Text&, fmx::int16,
                                  fmx::int16, fmx::uint32, fmx::ExtPluginType handler) override {
        functions[id] = handler;
        return 0;
    }
    fmx::errcode unregisterFunction(const fmx::QuadChar&, fmx::int16 id) override {
        functions.erase(id);
        return 0;
    }
    fmx::errcode registerScriptStep(const fmx::QuadChar&, fmx::int16, const fmx::Text&, const fmx::Text&,
                                    const fmx::Text&, fmx::uint32, fmx::ExtPluginType) override {
        return 0;
    }
    fmx::errcode unregisterScriptStep(const fmx::QuadChar&, fmx::int16) override { return 0; }
    fmx::errcode evaluate(const fmx::ExprEnv&, const fmx::Text&, fmx::Data&) override { return 1; }
    std::map<fmx::int16, fmx::ExtPluginType> functions;
};

fmx::Data textValue(const std::u16string& units) {
    fmx::Text t;
    t.setUnits(units);
    fmx::Data d;
    d.SetAsText(t, fmx::Locale());
    return d;
}

fmx::DataVect parameterList(std::initializer_list<std::u16string> arguments) {
    fmx::DataVect parameters;
    for (const auto& a : arguments) parameters.PushBack(textValue(a));
    return parameters;
}

void runGet(benchmark::State& state, std::initializer_list<std::u16string> arguments) {
    Dispatch::Clock::useVirtual();
    BenchHost host;
    fmx::setHostDelegate(&host);
    FMX_ExternCallStruct init{};
    init.extnVersion = 57;
    init.whichCall = kFMXT_Init;
    FMExternCallProc(&init);
    if (init.result != 57 || !host.functions.count(5)) {
        state.SkipWithError("init failed");
        return;
    }
    const fmx::DataVect parameters = parameterList(arguments);
    const fmx::ExprEnv env;
    for (auto _ : state) {
        fmx::Data result;
        benchmark::DoNotOptimize(host.functions[5](5, env, parameters, result));
        benchmark::DoNotOptimize(result);
    }
    FMX_ExternCallStruct shutdown{};
    shutdown.extnVersion = 57;
    shutdown.whichCall = kFMXT_Shutdown;
    FMExternCallProc(&shutdown);
    fmx::setHostDelegate(nullptr);
}

void BM_GetLastError(benchmark::State& state) { runGet(state, {u"lastError"}); }
// The same Get without the frame: the command layer's entry point with a
// ready command dictionary. The frame's share is BM_GetLastError over this.
void BM_GetLastErrorBare(benchmark::State& state) {
    Dispatch::Clock::useVirtual();
    const CommandDict parameters = {{paramKey(0), std::string("lastError")}};
    for (auto _ : state) benchmark::DoNotOptimize(Plugin::shared().getWithParameters(parameters));
}
// No device of that name: the manager's lookup fails (-56).
void BM_GetDeviceSelector(benchmark::State& state) { runGet(state, {u"firmwareVersion", u"x"}); }

// The parts of BM_GetLastError's frame share, each alone.
// The host calls the frame makes for it and nothing else: the list's size
// (three times: before each parameter, after the last, for the keep flag),
// the parameter's type and text, the text's size and units, then the result:
// its locale, a text assigned its units, the result set to it.
void BM_GetLastErrorHostCalls(benchmark::State& state) {
    const fmx::DataVect parameters = parameterList({u"lastError"});
    fmx::unichar16 units[64];
    const fmx::unichar16 answer[] = {u'0'};
    for (auto _ : state) {
        fmx::Data result;
        benchmark::DoNotOptimize(parameters.Size());
        benchmark::DoNotOptimize(parameters.At(0).GetNativeType());
        const fmx::Text& text = parameters.AtAsText(0);
        text.GetUnicode(units, 0, text.GetSize());
        benchmark::DoNotOptimize(units);
        benchmark::DoNotOptimize(parameters.Size());
        benchmark::DoNotOptimize(parameters.Size());
        fmx::Text resultText;
        resultText.AssignUnicodeWithLength(answer, 1);
        result.SetAsText(resultText, result.GetLocale(), fmx::Data::kDTText);
        benchmark::DoNotOptimize(result);
    }
}
// The parameters into the command dictionary.
void BM_GetLastErrorParameters(benchmark::State& state) {
    const fmx::DataVect parameters = parameterList({u"lastError"});
    for (auto _ : state) benchmark::DoNotOptimize(ParametersUtilities::convertFMParametersToObjC(parameters));
}
// The answer into a fresh result.
void BM_GetLastErrorResult(benchmark::State& state) {
    const std::string answer = "0";
    for (auto _ : state) {
        fmx::Data result;
        fmlib::FMResultFromString(answer, result);
        benchmark::DoNotOptimize(result);
    }
}

}  // namespace

BENCHMARK(BM_GetLastError);
BENCHMARK(BM_GetLastErrorBare);
BENCHMARK(BM_GetDeviceSelector);
BENCHMARK(BM_GetLastErrorHostCalls);
BENCHMARK(BM_GetLastErrorParameters);
BENCHMARK(BM_GetLastErrorResult);
