// orvitane-host: plays the host for the plug-in. Loads Orvitane.fmx, sends
// init, evaluates calls given with -e or one per line of a file, and sends
// shutdown at the end.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#if defined(__SANITIZE_ADDRESS__)
#define ORVITANE_HOST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVITANE_HOST_LEAK_CHECK 1
#endif
#endif
#if ORVITANE_HOST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

#include "Platform/Foundation/NSLocale.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIDevice.h"
#include "Simulator/Adapter/AdapterSimulator.h"
#include "Simulator/Host/CalcParser.h"
#include "Simulator/Host/HostRuntime.h"
#include "Simulator/Host/HostSession.h"
#include "Simulator/Host/SimAdapter.h"
#include "Simulator/Host/SimNfc.h"
#include "Simulator/Host/SimPrinter.h"
#include "Simulator/Host/SimReader.h"
#include "Simulator/Host/SimSled.h"
#include "Simulator/Printer/PrinterSimulator.h"
#include "Simulator/Reader/ReaderSimulator.h"
#include "Simulator/Sled/SledSimulator.h"

#ifndef ORVITANE_DEFAULT_PLUGIN
#define ORVITANE_DEFAULT_PLUGIN "Orvitane.fmx"
#endif

int main(int argc, char** argv) {
    CLI::App app{
        "Plays the FileMaker host for the Orvitane plug-in: loads it, sends its "
        "messages and evaluates calls such as Orvitane_Version( \"long\" )."};
    host::HostRuntime::Options runtimeOptions;
    runtimeOptions.pluginPath = ORVITANE_DEFAULT_PLUGIN;
    int hostVersion = 57;
    std::string openSchemes;
    std::string systemVersion;
    std::string locale = "en_US";
    bool json = false;
    bool sim = false;
    std::vector<std::string> expressions;
    std::string callFile;
    std::string outputFolder = "out";

    app.add_option("--plugin", runtimeOptions.pluginPath, "The plug-in module to load")->capture_default_str();
    app.add_option("--host-version", hostVersion, "Host plug-in API version sent with init")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    app.add_option("--file-name", runtimeOptions.fileName, "What the host answers for Get(FileName)")
        ->capture_default_str();
    app.add_option("--open-schemes", openSchemes, "Comma-separated URL schemes that can be opened (none by default)");
    app.add_option("--system-version", systemVersion, "The system version the device reports");
    app.add_option("--locale", locale, "The device's current locale")->capture_default_str();
    app.add_flag("--json", json, "Write one JSON object per line");
    app.add_flag("--sim", sim,
                 "Attach the simulated devices (the sled, the reader QRF-0001, the printer PRN-0001, the adapter "
                 "BlueSnap-0001, NFC tags)");
    app.add_option("--out", outputFolder, "Folder for the simulated printers' receipts (PNG and text)")
        ->capture_default_str();
    app.add_option("-e", expressions, "A call to evaluate (repeatable; evaluated before FILE)")
        ->allow_extra_args(false);
    app.add_option("FILE", callFile, "A file with one call per line")->check(CLI::ExistingFile);
    CLI11_PARSE(app, argc, argv);

    std::u16string units;
    if (!host::utf8ToUtf16(runtimeOptions.fileName, units)) {
        std::cerr << "orvitane-host: --file-name is not valid UTF-8\n";
        return 1;
    }
    runtimeOptions.hostVersion = static_cast<fmx::uint16>(hostVersion);

    std::vector<host::SourceLine> lines;
    for (std::size_t i = 0; i < expressions.size(); ++i) lines.push_back({"-e", i + 1, expressions[i]});
    if (!callFile.empty()) {
        std::ifstream in(callFile, std::ios::binary);
        if (!in) {
            std::cerr << "orvitane-host: cannot read " << callFile << '\n';
            return 1;
        }
        std::string text;
        for (std::size_t n = 1; std::getline(in, text); ++n) lines.push_back({callFile, n, text});
    }

    std::set<std::string> schemes;
    std::stringstream list(openSchemes);
    for (std::string scheme; std::getline(list, scheme, ',');)
        if (!scheme.empty()) schemes.insert(scheme);
    UIKit::UIApplication::sharedApplication().setOpenableSchemes(schemes);
    if (!systemVersion.empty()) UIKit::UIDevice::currentDevice().setSystemVersion(systemVersion);
    Foundation::setCurrentLocaleIdentifier(locale);
    // --sim: the simulated sled (VardaPro7, OBCMR6, firmware 5.60, SLD-0001,
    // both protocols), attached before the plug-in loads.
    std::shared_ptr<sim::SledSimulator> sled;
    if (sim) {
        sled = sim::SledSimulator::create();
        sled->attach();
    }
    // --sim: the simulated qRF mini reader QRF-0001, attached before the plug-in loads.
    std::vector<std::shared_ptr<sim::ReaderSimulator>> readers;
    if (sim) {
        readers.push_back(sim::ReaderSimulator::create());
        readers.back()->attach();
    }
    // --sim: the simulated receipt printer PRN-0001 (maker SELVORAN, printer
    // id 168: 608 dots at 204 dpi), attached before the plug-in loads.
    std::vector<std::shared_ptr<sim::PrinterSimulator>> printers;
    if (sim) {
        printers.push_back(sim::PrinterSimulator::create());
        printers.back()->attach();
    }
    // --sim: the simulated BLE adapter BlueSnap-0001 with a scale behind it,
    // advertising from the start.
    std::vector<std::shared_ptr<sim::AdapterSimulator>> adapters;
    if (sim) adapters.push_back(sim::AdapterSimulator::create());

    host::HostRuntime runtime(runtimeOptions);
    std::string error;
    if (!runtime.load(error)) {
        std::cerr << "orvitane-host: " << error << '\n';
        return 1;
    }
    host::HostSession session(runtime, json, std::cout, std::cerr);
    host::addSledCalls(session, sled);
    host::addReaderCalls(session, readers);
    host::addPrinterCalls(session, printers, outputFolder);
    host::addAdapterCalls(session, adapters);
    // --sim: the simulated NFC field in front of the phone's own reader.
    host::addNfcCalls(session, sim);
    const int status = host::runWithMainQueue([&] { return session.run(lines); });
    // The plug-in's libraries may still have work on threads of their own
    // (a card's removal poll goes on as long as the card lies on the sled).
    // Their static objects must outlive it, so the host ends here, as the
    // phone ends an app, without running static destructors under that work;
    // what leaks is still looked for under AddressSanitizer.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
#if ORVITANE_HOST_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}
