/*
 * Registers the host calls that set a simulated printer's status, connection and model, and an
 * observer that saves receipts as files. Handlers find their printer by serial number in their own
 * copy of the list, whose shared pointers keep the printers alive. After a print call the observer
 * looks up the same serial, takes the receipt from that printer and writes it as an image and a
 * text under a numbered name. Problems with arguments go into the answer; a failed receipt write
 * goes to standard error, because the observer cannot change the result.
 */
#include "Simulator/Host/SimPrinter.h"

#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>

#include "Platform/Dispatch/Dispatch.h"
#include "Simulator/Host/SimCallArguments.h"
#include "Simulator/Printer/PrinterSimulator.h"

namespace host {
namespace {

using Printers = std::vector<std::shared_ptr<sim::PrinterSimulator>>;

// The simulated printer named by the first argument, or none (with a problem).
std::shared_ptr<sim::PrinterSimulator> printerAt(const Printers& printers, const CalcCall& call, std::string& problem) {
    // With no arguments this answers null and leaves `problem` empty, so callers check the count
    // first. The serial is compared exactly.
    std::string serial;
    if (call.arguments.empty() || !textAt(call, 0, serial, problem)) return nullptr;
    for (const auto& printer : printers)
        if (printer->config().serialNumber == serial) return printer;
    problem = call.name;
    problem.append(": no simulated printer has the serial number \"").append(serial).append("\"");
    if (printers.empty()) problem.append(" (start orvitane-host with --sim)");
    return nullptr;
}

// Lowers the case and turns blanks into underscores before comparing, so "Orvitane PrintText" and
// "orvitane_printtext" both match. The cast to unsigned char is needed because std::tolower is
// undefined for negative values.
bool isPrintCall(const std::string& name) {
    std::string lowered;
    for (char c : name)
        lowered.push_back(c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return lowered == "orvitane_printtext" || lowered == "orvitane_printcode" || lowered == "orvitane_printimage";
}

// Tears off what each print call printed and writes it out.
class ReceiptWriter {
public:
    explicit ReceiptWriter(std::filesystem::path folder) : folder_(std::move(folder)) {}

    void afterCall(const Printers& printers, const CalcCall& call) {
        // The observer sees every registered function and script step, so other calls are dropped
        // here before any printer is looked up.
        if (!isPrintCall(call.name) || call.arguments.empty()) return;
        std::string problem;
        std::shared_ptr<sim::PrinterSimulator> printer = printerAt(printers, call, problem);
        // A print call to a printer that is not simulated is no error here: the message in
        // `problem` is dropped and no file is written.
        if (!printer) return;
        const sim::Receipt receipt = printer->takeReceipt();
        // Returning before the counter is touched means a call that printed nothing uses up no
        // number.
        if (receipt.empty()) return;

        const std::string& serial = printer->config().serialNumber;
        std::string base;
        {
            // The lock covers only the counter, not the slower file writing below. A serial seen
            // for the first time starts at 0 and is raised before use, so "A7" gives A7-1.png and
            // A7-1.txt, then A7-2.
            std::lock_guard guard(mutex_);
            base = serial;
            base.append("-").append(std::to_string(++counts_[serial]));
        }
        // The error_code form reports failure without throwing, and a folder that already exists
        // is no error.
        std::error_code error;
        std::filesystem::create_directories(folder_, error);
        const std::filesystem::path png = folder_ / (base + ".png");
        const std::filesystem::path text = folder_ / (base + ".txt");
        // When the folder could not be made, the || skips the write and goes straight to the
        // message.
        if (error || !sim::writeReceipt(receipt, png.string(), text.string()))
            std::cerr << "orvitane-host: cannot write the receipt " << png.string() << '\n';
    }

private:
    const std::filesystem::path folder_;
    std::mutex mutex_;
    std::map<std::string, int> counts_;
};

}  // namespace

void addPrinterCalls(HostSession& session, Printers printers, const std::string& outputFolder) {
    session.addHostCall("Sim_PrinterStatus", [printers](const CalcCall& call) {
        std::string problem, flags;
        if (!checkCount(call, 2, 2, problem)) return done(problem);
        auto printer = printerAt(printers, call, problem);
        // setStatusFlags() answering false means the text held a flag it does not know; a missing
        // printer never gets this far, so its own message stays.
        if (printer && textAt(call, 1, flags, problem) && !printer->setStatusFlags(flags)) {
            problem = call.name;
            problem.append(": unknown status flag in \"").append(flags).append("\"");
        }
        return done(problem);
    });
    session.addHostCall("Sim_PrinterDetach", [printers](const CalcCall& call) {
        std::string problem;
        Dispatch::Duration delay{};
        if (!checkCount(call, 1, 2, problem)) return done(problem);
        auto printer = printerAt(printers, call, problem);
        if (printer && delayAt(call, 1, delay, problem)) printer->detach(delay);
        return done(problem);
    });
    session.addHostCall("Sim_PrinterAttach", [printers](const CalcCall& call) {
        std::string problem;
        Dispatch::Duration delay{};
        if (!checkCount(call, 1, 2, problem)) return done(problem);
        auto printer = printerAt(printers, call, problem);
        if (printer && delayAt(call, 1, delay, problem)) printer->attach(delay);
        return done(problem);
    });
    session.addHostCall("Sim_PrinterModel", [printers](const CalcCall& call) {
        std::string problem;
        double id = 0;
        if (!checkCount(call, 2, 2, problem)) return done(problem);
        auto printer = printerAt(printers, call, problem);
        // An id outside the model table is only noted on standard error: `problem` stays empty and
        // the call answers "1". The range check keeps the cast to int exact.
        if (printer && wholeNumberAt(call, 1, 0, 65535, id, problem) && !printer->setModel(static_cast<int>(id)))
            std::cerr << "orvitane-host: " << call.name << ": printer id " << static_cast<int>(id)
                      << " is no model of the table; the printer identifies as it all the same\n";
        return done(problem);
    });

    // Shared because std::function must be copyable and the writer, holding a mutex, is not;
    // copies of the observer thus use one set of counters.
    auto writer = std::make_shared<ReceiptWriter>(outputFolder);
    session.addCallObserver(
        [writer, printers](const CalcCall& call, const std::string&) { writer->afterCall(printers, call); });
}

}  // namespace host
