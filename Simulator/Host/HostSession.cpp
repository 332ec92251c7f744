#include "Simulator/Host/HostSession.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include <nlohmann/json.hpp>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/UIKit/UIApplication.h"

namespace host {
namespace {

constexpr auto kWaitIdleInterval = std::chrono::milliseconds(50);
// How long the main thread may take to come back once the calls are done.
constexpr auto kExitGrace = std::chrono::milliseconds(500);
constexpr double kMaxWaitMilliseconds = 10 * 60 * 1000;
constexpr double kMaxGetStringUnits = 1 << 20;
constexpr double kMaxIdleCount = 1000000;

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string dumpJson(const nlohmann::ordered_json& j) {
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A whole number argument within [min, max], or a message.
bool wholeNumber(const CalcCall& call, std::size_t index, double min, double max, double& value, std::string& problem) {
    const auto& argument = call.arguments[index];
    if (argument.terms.size() != 1 || argument.terms[0].kind != CalcTerm::Kind::Number ||
        std::floor(argument.terms[0].number) != argument.terms[0].number || argument.terms[0].number < min ||
        argument.terms[0].number > max) {
        problem = call.name + ": parameter " + std::to_string(index + 1) + " must be a whole number from " +
                  termAsText({CalcTerm::Kind::Number, {}, min}) + " to " +
                  termAsText({CalcTerm::Kind::Number, {}, max});
        return false;
    }
    value = argument.terms[0].number;
    return true;
}

bool argumentCount(const CalcCall& call, std::size_t min, std::size_t max, std::string& problem) {
    if (call.arguments.size() >= min && call.arguments.size() <= max) return true;
    problem = call.name + " takes " +
              (min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max)) + " parameters";
    return false;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& problem) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        problem = "File( \"" + path + "\" ): not a readable file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "File( \"" + path + "\" ): cannot open it";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        problem = "File( \"" + path + "\" ): cannot read it";
        return false;
    }
    return true;
}

fmx::Data textData(const std::string& utf8) {
    std::u16string units;
    utf8ToUtf16(utf8, units);  // the parser only lets well-formed UTF-8 through
    fmx::Text text;
    text.setUnits(std::move(units));
    fmx::Data data;
    data.SetAsText(text, fmx::Locale(), fmx::Data::kDTText);
    return data;
}

// Lists read one item a line on a terminal.
std::string forDisplay(std::string text) {
    for (char& c : text)
        if (c == '\r') c = '\n';
    return text;
}

}  // namespace

bool buildParameters(const CalcCall& call, fmx::DataVect& parameters, std::string& problem) {
    for (const auto& argument : call.arguments) {
        fmx::Data data;
        if (argument.isJoined()) {
            for (const auto& term : argument.terms) {
                if (term.kind == CalcTerm::Kind::File) {
                    problem = "a File( ... ) container cannot be joined with &";
                    return false;
                }
            }
            data = textData(argumentAsText(argument));
        } else {
            const CalcTerm& term = argument.terms.at(0);
            switch (term.kind) {
            case CalcTerm::Kind::Text: data = textData(term.text); break;
            case CalcTerm::Kind::Number: data.SetAsNumber(fmx::FixPt(term.number)); break;
            case CalcTerm::Kind::Boolean: data.SetAsBoolean(term.boolean); break;
            case CalcTerm::Kind::File: {
                std::vector<uint8_t> bytes;
                if (!readFile(term.text, bytes, problem)) return false;
                const std::string name = std::filesystem::path(term.text).filename().string();
                data.SetBinaryData(fmx::BinaryData::fromFile(name, std::move(bytes)), true);
                break;
            }
            }
        }
        parameters.PushBack(data);
    }
    return true;
}

HostSession::HostSession(HostRuntime& runtime, bool json, std::ostream& out, std::ostream& err)
    : runtime_(runtime), json_(json), out_(out), err_(err) {
    runtime_.setScriptObserver([this](const std::string& script, const std::string& file, const std::string& param) {
        reportScript(script, file, param);
    });
    UIKit::UIApplication::sharedApplication().setOpenURLObserver([this](const std::string& url) { reportURL(url); });
}

HostSession::~HostSession() {
    runtime_.setScriptObserver(nullptr);
    UIKit::UIApplication::sharedApplication().setOpenURLObserver(nullptr);
}

void HostSession::addHostCall(const std::string& name, HostCall call) {
    hostCalls_[lowerAscii(name)] = std::move(call);
}

void HostSession::addCallObserver(CallObserver observer) { callObservers_.push_back(std::move(observer)); }

std::string HostSession::registeredListing(const std::vector<Registration>& registrations) {
    std::string listing;
    for (const auto& r : registrations) {
        if (!listing.empty()) listing += '\r';
        listing += r.kind == Registration::Kind::Function ? "function" : "step";
        listing += '\t' + std::to_string(r.id) + '\t' + r.name + '\t' + r.prototype;
    }
    return listing;
}

int HostSession::run(const std::vector<SourceLine>& lines) {
    const std::intptr_t answer = runtime_.init();
    if (json_) writeOut(dumpJson({{"init", answer}}));
    if (answer != 57) {
        writeErr("orvitane-host: the plug-in answered init with " + std::to_string(answer));
        return 2;
    }
    int status = 0;
    for (const auto& line : lines)
        if (!evaluate(line)) status = 1;
    if (runtime_.initialized()) runtime_.shutdown();
    Dispatch::RunLoop::current().drain();
    return status;
}

bool HostSession::evaluate(const SourceLine& line) {
    const ParsedLine parsed = parseCalcLine(line.text);
    if (parsed.status == ParsedLine::Status::Empty) return true;
    if (parsed.status == ParsedLine::Status::Error) {
        reportProblem(line, parsed.error, parsed.column);
        return false;
    }

    std::string trimmed = line.text;
    while (!trimmed.empty() &&
           (trimmed.back() == '\r' || trimmed.back() == '\n' || trimmed.back() == ' ' || trimmed.back() == '\t'))
        trimmed.pop_back();
    trimmed.erase(0, trimmed.find_first_not_of(" \t"));

    bool isHostCall = false;
    HostCallAnswer answer = callHost(parsed.call, isHostCall);
    bool ok = true;
    if (!isHostCall) {
        fmx::DataVect parameters;
        std::string problem;
        if (!buildParameters(parsed.call, parameters, problem)) {
            reportProblem(line, problem);
            return false;
        }
        const CallOutcome outcome = runtime_.call(parsed.call.name, parameters);
        if (!outcome.called) {
            reportProblem(line, outcome.problem);
            return false;
        }
        answer.result = outcome.result;
        for (const CallObserver& observer : callObservers_) observer(parsed.call, answer.result);
        if (!outcome.problem.empty()) {
            reportProblem(line, outcome.problem);
            ok = false;
        }
    } else if (!answer.problem.empty()) {
        reportProblem(line, answer.problem);
        answer.result = "?";
        ok = false;
    }

    reportCall(trimmed, answer.result);
    // Scripts that the call's events queued start once the call has returned.
    runtime_.idle(0);
    Dispatch::RunLoop::current().drain();
    return ok;
}

HostCallAnswer HostSession::callHost(const CalcCall& call, bool& isHostCall) {
    const std::string name = lowerAscii(call.name);
    HostCallAnswer answer;
    isHostCall = true;
    double a = 0, b = 0;
    if (name == "host_getstring") {
        if (argumentCount(call, 1, 2, answer.problem) && wholeNumber(call, 0, 0, 255, a, answer.problem) &&
            (call.arguments.size() < 2 || wholeNumber(call, 1, 0, kMaxGetStringUnits, b, answer.problem))) {
            const auto size = call.arguments.size() < 2 ? 256u : static_cast<fmx::uint32>(b);
            answer.result = utf16ToUtf8(runtime_.getString(static_cast<uint8_t>(a), size));
        }
    } else if (name == "host_idle") {
        if (argumentCount(call, 1, 2, answer.problem) && wholeNumber(call, 0, 0, 255, a, answer.problem) &&
            (call.arguments.size() < 2 || wholeNumber(call, 1, 0, kMaxIdleCount, b, answer.problem))) {
            const long count = call.arguments.size() < 2 ? 1 : static_cast<long>(b);
            for (long i = 0; i < count; ++i) {
                runtime_.idle(static_cast<uint8_t>(a));
                Dispatch::RunLoop::current().drain();
            }
            answer.result = "1";
        }
    } else if (name == "host_wait") {
        if (argumentCount(call, 1, 1, answer.problem) &&
            wholeNumber(call, 0, 0, kMaxWaitMilliseconds, a, answer.problem)) {
            auto& loop = Dispatch::RunLoop::current();
            Dispatch::Timer timer = loop.scheduleTimer(kWaitIdleInterval, true, [this] { runtime_.idle(0); });
            loop.runFor(std::chrono::milliseconds(static_cast<long long>(a)));
            timer.cancel();
            answer.result = "1";
        }
    } else if (name == "host_registered") {
        if (argumentCount(call, 0, 0, answer.problem)) answer.result = registeredListing(runtime_.registered());
    } else if (name == "host_shutdown") {
        if (argumentCount(call, 0, 0, answer.problem)) {
            runtime_.shutdown();
            answer.result = "1";
        }
    } else if (auto it = hostCalls_.find(name); it != hostCalls_.end()) {
        answer = it->second(call);
    } else {
        isHostCall = false;
    }
    return answer;
}

void HostSession::reportCall(const std::string& text, const std::string& result) {
    if (!json_) {
        writeOut(forDisplay(result));
        return;
    }
    nlohmann::ordered_json line = {{"call", text}, {"result", result}};
    // The last error as the plug-in reports it; these two selectors leave it as it is.
    auto read = [this](const char* selector) -> std::optional<std::string> {
        if (!runtime_.isRegistered("Orvitane_Get")) return std::nullopt;
        fmx::DataVect parameters;
        parameters.PushBack(textData(selector));
        const CallOutcome outcome = runtime_.call("Orvitane_Get", parameters);
        if (!outcome.called) return std::nullopt;
        return outcome.result;
    };
    const auto code = read("lastError");
    const auto message = read("lastErrorMessage");
    long number = 0;
    if (code && std::from_chars(code->data(), code->data() + code->size(), number).ec == std::errc() &&
        std::to_string(number) == *code)
        line["lastError"] = number;
    else line["lastError"] = nullptr;
    line["lastErrorMessage"] = message ? nlohmann::ordered_json(*message) : nlohmann::ordered_json(nullptr);
    writeOut(dumpJson(line));
}

void HostSession::reportScript(const std::string& script, const std::string& file, const std::string& param) {
    if (json_) writeOut(dumpJson({{"script", script}, {"file", file}, {"param", param}}));
    else writeErr("[script] \"" + script + "\" in \"" + file + "\" with parameter: " + param);
}

void HostSession::reportURL(const std::string& url) {
    if (json_) writeOut(dumpJson({{"url", url}}));
    else writeErr("[url] " + url);
}

void HostSession::reportProblem(const SourceLine& line, const std::string& problem, std::size_t column) {
    std::string message = "orvitane-host: " + line.origin + " line " + std::to_string(line.number);
    if (column > 0) message += ", column " + std::to_string(column);
    writeErr(message + ": " + problem);
}

void HostSession::writeOut(const std::string& line) {
    std::lock_guard lock(outputMutex_);
    out_ << line << '\n';
    out_.flush();
}

void HostSession::writeErr(const std::string& line) {
    std::lock_guard lock(outputMutex_);
    err_ << line << '\n';
    err_.flush();
}

int runWithMainQueue(const std::function<int()>& work) {
    int status = 0;
    std::thread caller;
    Dispatch::Semaphore mainReturned;
    // The calling thread starts from the main queue, so the main thread is
    // in place before the first message reaches the plug-in.
    Dispatch::Queue::main().async([&] {
        caller = std::thread([&] {
            status = work();
            // The stop goes behind what is queued already (the URLs the last
            // events open) and ends every run-loop frame, however deep a
            // device's work has nested them.
            Dispatch::Queue::main().async([] { Dispatch::stopMainQueue(); });
            if (!mainReturned.wait(kExitGrace)) {
                // The main thread is held by work that does not end soon (a
                // device waiting for its peer): the run is over all the same.
                std::cout.flush();
                std::cerr.flush();
                std::fflush(nullptr);
                std::_Exit(status);
            }
        });
    });
    Dispatch::runMainQueue();
    mainReturned.signal();
    if (caller.joinable()) caller.join();
    return status;
}

}  // namespace host
