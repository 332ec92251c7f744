// Who may include whom. Every target shares the repository's top as its one
// include root, so the include paths cannot keep the rooms apart: this test
// reads every quoted include of the tree and refuses those that break the
// rules below.
//   - Every quoted include names an existing file by its path from the top.
//   - Platform/ includes only Platform/.
//   - A device library (Tavrix/, Selvoran/, Quorvel/) includes only Platform/
//     and itself.
//   - A simulator (Simulator/) includes nothing of the plug-in (Sources/,
//     Support/) or of the device libraries.
//   - A device folder of the plug-in (Sources/Nfc, Sled, Printer, Reader,
//     Adapter) includes no other device folder (the sled uses Sources/Nfc for
//     NDEF) and no library but its own device's.
//   - The rest of the plug-in (Sources/Frame, Commands, Devices, Common,
//     Support/) includes no device folder and no device library; only the
//     table of device kinds, Sources/Devices/DeviceKinds.cpp, names every
//     device.
//   - Inside Sources/ the floors follow the data path: Common at the ground,
//     the devices and Devices above it, the command layer above them, the
//     frame on top. So Sources/Common includes nothing of the plug-in but
//     itself; no folder of Sources/ but Frame includes Frame; neither a device
//     folder nor Devices includes Commands; Commands includes no device folder.
//     Events come back up through interfaces of Common (the script starter).
//   - Inside the sled library, Tavrix/Library/, the floors follow its layers:
//     misc (shared helpers and the delegate protocol) at the ground, the link
//     (stream, packets, connection) on it, the RF layers (session, card
//     commands, chip drivers) above the link, the facade on top. A floor
//     includes Platform/, itself and the floors below it only; chip input
//     comes up from the link through a receiver the RF layer registers.
// Tests, fuzz targets and benchmarks may include anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool under(const std::string& path, const std::string& folder) { return path.compare(0, folder.size(), folder) == 0; }

struct DeviceRoom {
    std::string folder;               // the device's folder of the plug-in
    std::vector<std::string> mayUse;  // other folders it may include
};

// The plug-in's device folders, with the device library and the other device
// folders each one may include.
const std::vector<DeviceRoom>& deviceRooms() {
    static const std::vector<DeviceRoom> rooms = {
        {"Sources/Nfc/", {}},
        {"Sources/Sled/", {"Sources/Nfc/", "Tavrix/"}},
        {"Sources/Printer/", {"Selvoran/"}},
        {"Sources/Reader/", {"Quorvel/"}},
        {"Sources/Adapter/", {}},
    };
    return rooms;
}

const std::vector<std::string> kLibraries = {"Tavrix/", "Selvoran/", "Quorvel/"};
const std::string kDeviceKinds = "Sources/Devices/DeviceKinds.cpp";

bool isDeviceFolder(const std::string& path) {
    for (const auto& room : deviceRooms())
        if (under(path, room.folder)) return true;
    return false;
}

bool isDeviceOrLibrary(const std::string& include) {
    for (const auto& room : deviceRooms())
        if (under(include, room.folder)) return true;
    for (const auto& library : kLibraries)
        if (under(include, library)) return true;
    return false;
}

struct LibraryFloor {
    std::string folder;               // a floor of the sled library
    std::vector<std::string> mayUse;  // the floors below it
    std::string rule;                 // the reason a refusal gives
};

const std::string kSledLibrary = "Tavrix/";

// The floors of the sled library, from the ground up.
const std::vector<LibraryFloor>& libraryFloors() {
    static const std::vector<LibraryFloor> floors = {
        {"Tavrix/Library/misc/", {}, "Tavrix/Library/misc/ includes only itself and Platform/"},
        {"Tavrix/Library/link/",
         {"Tavrix/Library/misc/"},
         "the link, Tavrix/Library/link/, includes only itself, misc/ and Platform/"},
        {"Tavrix/Library/rf/",
         {"Tavrix/Library/link/", "Tavrix/Library/misc/"},
         "the RF layers, Tavrix/Library/rf/, include only themselves, link/, misc/ and Platform/"},
        {"Tavrix/Library/facade/",
         {"Tavrix/Library/rf/", "Tavrix/Library/link/", "Tavrix/Library/misc/"},
         "the facade, Tavrix/Library/facade/, includes only the sled library and Platform/"},
    };
    return floors;
}

// Why a file of the sled library may not include `include` by the library's
// floors, or nothing when they allow it.
std::optional<std::string> libraryFloorViolation(const std::string& file, const std::string& include) {
    if (!under(include, kSledLibrary)) return std::nullopt;
    for (const auto& floor : libraryFloors()) {
        if (!under(file, floor.folder)) continue;
        if (under(include, floor.folder)) return std::nullopt;
        for (const auto& below : floor.mayUse)
            if (under(include, below)) return std::nullopt;
        return floor.rule;
    }
    return "a file of " + kSledLibrary + " stands in one of its floors (misc, link, rf, facade)";
}

// Why a file of Sources/ may not include `include` by the floors of
// Sources/, or nothing when they allow it.
std::optional<std::string> floorViolation(const std::string& file, const std::string& include) {
    if (!under(file, "Sources/")) return std::nullopt;
    if (under(file, "Sources/Common/")) {
        if ((under(include, "Sources/") || under(include, "Support/")) && !under(include, "Sources/Common/"))
            return "Sources/Common/ includes nothing of the plug-in but itself";
        return std::nullopt;
    }
    if (under(include, "Sources/Frame/") && !under(file, "Sources/Frame/"))
        return "no folder of Sources/ but Sources/Frame/ includes Sources/Frame/";
    if (under(include, "Sources/Commands/") && (isDeviceFolder(file) || under(file, "Sources/Devices/")))
        return "neither a device folder nor Sources/Devices/ includes Sources/Commands/";
    if (under(file, "Sources/Commands/") && isDeviceFolder(include))
        return "the command layer, Sources/Commands/, includes no device folder";
    return std::nullopt;
}

}  // namespace

// Why `file` may not include `include` (both paths from the top), or nothing
// when it may. `exists` tells whether the include names a file of the tree.
std::optional<std::string> includeViolation(const std::string& file, const std::string& include, bool exists) {
    if (!exists) return "names no file by its path from the repository's top";
    if (under(file, "tests/") || under(file, "fuzz/") || under(file, "bench/")) return std::nullopt;
    if (under(file, "Platform/")) {
        if (!under(include, "Platform/")) return "Platform/ includes only Platform/";
        return std::nullopt;
    }
    for (const auto& library : kLibraries) {
        if (!under(file, library)) continue;
        if (!under(include, "Platform/") && !under(include, library))
            return "the device library " + library + " includes only Platform/ and itself";
        if (library == kSledLibrary) return libraryFloorViolation(file, include);
        return std::nullopt;
    }
    if (under(file, "Simulator/")) {
        if (under(include, "Sources/") || under(include, "Support/") || isDeviceOrLibrary(include))
            return "a simulator includes nothing of the plug-in or of its device libraries";
        return std::nullopt;
    }
    if (auto why = floorViolation(file, include)) return why;
    for (const auto& room : deviceRooms()) {
        if (!under(file, room.folder)) continue;
        if (under(include, room.folder) || !isDeviceOrLibrary(include)) return std::nullopt;
        for (const auto& allowed : room.mayUse)
            if (under(include, allowed)) return std::nullopt;
        return room.folder + " may not include another device's folder or library";
    }
    if (under(file, "Sources/") || under(file, "Support/")) {
        if (isDeviceOrLibrary(include) && file != kDeviceKinds) return "only " + kDeviceKinds + " names the devices";
        return std::nullopt;
    }
    return std::nullopt;
}

TEST(LayoutIncludes, RulesRefuseWhatCrossesARoom) {
    struct Case {
        const char* file;
        const char* include;
        bool allowed;
        const char* rule = nullptr;  // a refusal gives this reason
    };
    const char* const kCommon = "Sources/Common/ includes nothing of the plug-in but itself";
    const char* const kFrame = "no folder of Sources/ but Sources/Frame/ includes Sources/Frame/";
    const char* const kCommands = "neither a device folder nor Sources/Devices/ includes Sources/Commands/";
    const char* const kCommandLayer = "the command layer, Sources/Commands/, includes no device folder";
    const char* const kMisc = "Tavrix/Library/misc/ includes only itself and Platform/";
    const char* const kLink = "the link, Tavrix/Library/link/, includes only itself, misc/ and Platform/";
    const char* const kRf = "the RF layers, Tavrix/Library/rf/, include only themselves, link/, misc/ and Platform/";
    const Case cases[] = {
        {"Sources/Sled/cVardaOmnira.cpp", "Sources/Nfc/VardaNdef.h", true},
        {"Sources/Sled/cVardaOmnira.cpp", "Tavrix/Library/facade/Tavrix.h", true},
        {"Sources/Sled/cVardaOmnira.cpp", "Sources/Devices/DeviceManager.h", true},
        {"Sources/Sled/cVardaOmnira.cpp", "Sources/Printer/Code128Data.h", false},
        {"Sources/Sled/cVardaOmnira.cpp", "Selvoran/Other/Selvoran.h", false},
        {"Sources/Nfc/NFCReader.cpp", "Sources/Sled/cVardaOmnira.h", false},
        {"Sources/Printer/SelvoranPrinterDevice.cpp", "Quorvel/QVProtocol.h", false},
        {"Sources/Reader/QRFMini.cpp", "Quorvel/QuorvelRfidClass.h", true},
        {"Sources/Adapter/BlueSnapSmart.cpp", "Sources/Reader/QRFMini.h", false},
        {"Sources/Devices/DeviceKinds.cpp", "Sources/Adapter/BlueSnapSmart.h", true},
        {"Sources/Devices/DeviceManager.cpp", "Sources/Adapter/BlueSnapSmart.h", false},
        {"Sources/Commands/Plugin_Get.cpp", "Tavrix/Library/facade/Tavrix.h", false},
        {"Support/iOS_FMTemplate/iOS_FMTemplate.cpp", "Sources/Printer/Code128Data.h", false},
        {"Support/iOS_FMTemplate/iOS_FMTemplate.cpp", "Sources/Frame/FunctionHandlers.h", true},
        {"Tavrix/Library/link/Varda.cpp", "Platform/Dispatch/Dispatch.h", true},
        {"Tavrix/Library/link/Varda.cpp", "Sources/Nfc/CustomNdef.h", false},
        {"Selvoran/Printers/SelvoranPrinter.cpp", "Tavrix/Library/misc/LibError.h", false},
        {"Quorvel/QVPacketReader.cpp", "Sources/Common/Utilities.h", false},
        {"Platform/Dispatch/Dispatch.cpp", "Sources/Common/Result.h", false},
        {"Simulator/Printer/Receipt.cpp", "Selvoran/Text/CodePageTables.h", false},
        {"Simulator/Sled/SledSimulator.cpp", "Sources/Nfc/CustomNdef.h", false},
        {"Simulator/Host/HostSession.cpp", "Simulator/Sled/SledSimulator.h", true},
        {"tests/unit/sled_device.cpp", "Simulator/Sled/SledSimulator.h", true},
        // The floors of Sources/.
        {"Sources/Common/Value.h", "Sources/Common/SmallFlatMap.h", true},
        {"Sources/Common/Utilities.cpp", "Platform/Foundation/NSLocale.h", true},
        {"Sources/Common/Utilities.h", "Sources/Commands/Plugin.h", false, kCommon},
        {"Sources/Common/PluginErrors.h", "Sources/Devices/Device.h", false, kCommon},
        {"Sources/Common/ScriptStarter.cpp", "Sources/Frame/FMScriptsUtilities.h", false, kCommon},
        {"Sources/Common/Result.h", "Sources/Nfc/VardaNdef.h", false, kCommon},
        {"Sources/Common/Result.h", "Support/iOS_FMTemplate/iOS_FMTemplate.h", false, kCommon},
        {"Sources/Common/Utilities.cpp", "Tavrix/Library/facade/Tavrix.h", false},
        {"Sources/Sled/cVardaOmniraDelegate.cpp", "Sources/Common/ScriptStarter.h", true},
        {"Sources/Sled/cVardaOmniraDelegate.cpp", "Sources/Frame/FMScriptsUtilities.h", false, kFrame},
        {"Sources/Reader/QRFMini_Tags.cpp", "Sources/Frame/FMScriptsUtilities.h", false, kFrame},
        {"Sources/Adapter/BlueSnapSmart_Data.cpp", "Sources/Frame/FMScriptsUtilities.h", false, kFrame},
        {"Sources/Nfc/NFCReader.cpp", "Sources/Frame/MimeTypes.h", false, kFrame},
        {"Sources/Printer/SelvoranPrinterDevice.cpp", "Sources/Frame/ParametersUtilities.h", false, kFrame},
        {"Sources/Devices/DeviceManager.cpp", "Sources/Frame/MimeTypes.h", false, kFrame},
        {"Sources/Devices/DeviceKinds.cpp", "Sources/Frame/FMScriptsUtilities.h", false, kFrame},
        {"Sources/Commands/Plugin_Get.cpp", "Sources/Frame/FMScriptsUtilities.h", false, kFrame},
        {"Sources/Frame/Orvitane_Get.cpp", "Sources/Frame/FunctionHandlers.h", true},
        {"Sources/Frame/Orvitane_Get.cpp", "Sources/Commands/Plugin.h", true},
        {"Sources/Sled/cVardaOmnira.cpp", "Sources/Commands/Plugin.h", false, kCommands},
        {"Sources/Nfc/NFCReader.cpp", "Sources/Commands/Config.h", false, kCommands},
        {"Sources/Printer/SelvoranPrinterDevice.cpp", "Sources/Commands/PluginCommon.h", false, kCommands},
        {"Sources/Devices/DeviceManager.cpp", "Sources/Commands/Plugin.h", false, kCommands},
        {"Sources/Devices/DeviceKinds.cpp", "Sources/Commands/Plugin.h", false, kCommands},
        {"Sources/Printer/SelvoranPrinterDevice.cpp", "Sources/Common/PluginErrors.h", true},
        {"Sources/Commands/Plugin.cpp", "Sources/Devices/DeviceManager.h", true},
        {"Sources/Commands/Plugin.cpp", "Sources/Common/Utilities.h", true},
        {"Sources/Commands/Plugin.cpp", "Sources/Sled/cVardaOmnira.h", false, kCommandLayer},
        {"Sources/Commands/Plugin_Set.cpp", "Sources/Adapter/BlueSnapSmart.h", false, kCommandLayer},
        // The floors of the sled library.
        {"Tavrix/Library/misc/TVUNIGlobals.h", "Tavrix/Library/misc/TavrixDelegate.h", true},
        {"Tavrix/Library/misc/TVSleep.h", "Platform/Dispatch/Dispatch.h", true},
        {"Tavrix/Library/misc/TVUNIGlobals.h", "Tavrix/Library/link/Varda.h", false, kMisc},
        {"Tavrix/Library/misc/TVErrors.cpp", "Tavrix/Library/rf/rf.h", false, kMisc},
        {"Tavrix/Library/misc/TVUNIGlobals_Barcode.cpp", "Tavrix/Library/facade/Tavrix.h", false, kMisc},
        {"Tavrix/Library/link/Varda_Link.cpp", "Tavrix/Library/link/VardaChipReceiver.h", true},
        {"Tavrix/Library/link/Varda.h", "Tavrix/Library/misc/LibError.h", true},
        {"Tavrix/Library/link/EAStream.h", "Platform/ExternalAccessory/ExternalAccessory.h", true},
        {"Tavrix/Library/link/Varda_Link.cpp", "Tavrix/Library/rf/RFWrapper.h", false, kLink},
        {"Tavrix/Library/link/Varda_Link.cpp", "Tavrix/Library/rf/iClassLink.h", false, kLink},
        {"Tavrix/Library/link/Varda_Events.cpp", "Tavrix/Library/facade/Tavrix.h", false, kLink},
        {"Tavrix/Library/link/Varda.h", "Sources/Sled/cVardaOmnira.h", false},
        {"Tavrix/Library/rf/VardaRF.cpp", "Tavrix/Library/link/Varda.h", true},
        {"Tavrix/Library/rf/RFWrapper.cpp", "Tavrix/Library/misc/TVSerialQueue.h", true},
        {"Tavrix/Library/rf/pn544.cpp", "Tavrix/Library/rf/rf.h", true},
        {"Tavrix/Library/rf/VardaRF.cpp", "Tavrix/Library/facade/Tavrix.h", false, kRf},
        {"Tavrix/Library/rf/iClassLink.cpp", "Tavrix/Library/facade/TavrixInfo.h", false, kRf},
        {"Tavrix/Library/facade/Tavrix_RF.cpp", "Tavrix/Library/rf/RFWrapper.h", true},
        {"Tavrix/Library/facade/Tavrix.cpp", "Tavrix/Library/link/Varda.h", true},
        {"Tavrix/Library/facade/Tavrix.h", "Tavrix/Library/misc/LibError.h", true},
        {"Tavrix/Library/facade/Tavrix.cpp", "Platform/Dispatch/Dispatch.h", true},
        {"Tavrix/Library/facade/Tavrix.cpp", "Sources/Sled/cVardaOmnira.h", false},
        {"Tavrix/Library/Loose.cpp", "Tavrix/Library/misc/LibError.h", false},
    };
    for (const auto& c : cases) {
        const auto why = includeViolation(c.file, c.include, true);
        EXPECT_EQ(!why.has_value(), c.allowed) << c.file << " -> " << c.include;
        if (c.rule && why) {
            EXPECT_EQ(*why, c.rule) << c.file << " -> " << c.include;
        }
    }
    EXPECT_TRUE(includeViolation("tests/unit/x.cpp", "FakeHost.h", false).has_value());
}

TEST(LayoutIncludes, TheTreeKeepsTheRules) {
    const fs::path top = ORVITANE_SOURCE_DIR;
    const std::regex quoted(R"(^\s*#\s*include\s*"([^"]+)\")");
    const char* folders[] = {"Platform", "Support",   "Sources", "Tavrix", "Selvoran",
                             "Quorvel",  "Simulator", "tests",   "fuzz",   "bench"};
    size_t files = 0;
    for (const char* folder : folders) {
        ASSERT_TRUE(fs::is_directory(top / folder)) << folder;
        for (const auto& entry : fs::recursive_directory_iterator(top / folder)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) continue;
            ++files;
            const std::string file = fs::relative(entry.path(), top).generic_string();
            std::ifstream in(entry.path());
            std::string line;
            int number = 0;
            while (std::getline(in, line)) {
                ++number;
                std::smatch match;
                if (!std::regex_search(line, match, quoted)) continue;
                const std::string include = match[1];
                const auto why = includeViolation(file, include, fs::is_regular_file(top / include));
                EXPECT_FALSE(why.has_value()) << file << ":" << number << ": #include \"" << include << "\": " << *why;
            }
        }
    }
    EXPECT_GT(files, 0u);
}
