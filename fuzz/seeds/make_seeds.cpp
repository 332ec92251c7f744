// Writes the seed corpora of the fuzz targets that take files, packets or
// messages, each seed a real one of its kind: images written by libpng and
// libjpeg, sled packets and the sled's identity as the simulated sled builds
// them, and inputs in the layout each harness reads. (The NDEF and NFC
// targets keep seeds of their own.) Run from the repository's top after changing a
// harness's input layout:
//
//   build/asan/make_fuzz_seeds fuzz/corpus
//
// Every file it writes is committed; it only replaces its own files.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "Simulator/Sled/CardCrc.h"
#include "Simulator/Sled/CardField.h"
#include "Simulator/Sled/Classic1kCard.h"
#include "Simulator/Sled/FelicaCard.h"
#include "Simulator/Sled/Iso15693Card.h"
#include "Simulator/Sled/PN544Chip.h"
#include "Simulator/Sled/RC663Chip.h"
#include "Simulator/Sled/SamModule.h"
#include "Simulator/Sled/SledModel.h"
#include "Simulator/Sled/SledWire.h"
#include "Simulator/Sled/Type2Card.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

fs::path gRoot;
int gWritten = 0;

void write(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path folder = gRoot / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::cerr << "make_fuzz_seeds: cannot write " << (folder / name) << '\n';
        std::exit(1);
    }
    ++gWritten;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ---- images ----

Bytes png(png_uint_32 width, png_uint_32 height, png_uint_32 format) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) std::exit(1);
    out.resize(size);
    return out;
}

Bytes jpeg(int width, int height, bool progressive) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    Bytes row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            row[static_cast<std::size_t>(x) * 3] = static_cast<std::uint8_t>(x * 32);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<std::uint8_t>(y * 32);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<std::uint8_t>((x + y) * 16);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// ---- sled packets ----

// The splitter harness reads a channel byte and a piece size first.
Bytes sledInput(std::uint8_t channels, std::uint8_t piece, const Bytes& packets) {
    return join({{channels, static_cast<std::uint8_t>(piece - 1)}, packets});
}

Bytes barcodeEvent(std::uint8_t id, std::uint8_t type, const std::string& data) {
    return sim::sledPacket(0x05, id, join({{0x00, 0x00, type}, text(data)}));
}

// ---- host parameters (the harness's layout: a type byte, then the value) ----

Bytes hostText(const std::u16string& units) {
    Bytes out{0x01, static_cast<std::uint8_t>(units.size() * 2)};
    for (char16_t u : units) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return out;
}

Bytes hostNumber(double value) {
    Bytes out{0x02};
    std::uint8_t raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    out.insert(out.end(), raw, raw + sizeof value);
    return out;
}

Bytes hostFile(const std::string& name, const Bytes& content) {
    return join({{0x06, 0x02},
                 text("FNAM"),
                 {0x01, static_cast<std::uint8_t>(name.size())},
                 text(name),
                 text("FILE"),
                 {0x00, static_cast<std::uint8_t>(content.size())},
                 content,
                 {0x00}});
}

Bytes utf16le(const std::u16string& units) {
    Bytes out;
    for (char16_t u : units) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return out;
}

}  // namespace

// ---- card memory and chip frames ----

// A text record "A" in its NDEF Message TLV, with the terminator.
const Bytes kTextTlv = {0x03, 0x08, 0xD1, 0x01, 0x04, 0x54, 0x02, 0x65, 0x6E, 0x41, 0xFE};

Bytes placed(Bytes memory, std::size_t at, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), memory.begin() + static_cast<std::ptrdiff_t>(at));
    return memory;
}

// A Classic 1K formatted for NDEF: the MAD marking sectors 1-15, their
// trailers, and the record in block 4.
Bytes formattedClassic() {
    Bytes memory = sim::Classic1kCard({0xDE, 0xAD, 0xBE, 0xEF}).memory();
    Bytes mad = {0x14, 0x01};
    for (int n = 1; n < 16; ++n) mad.insert(mad.end(), {0x03, 0xE1});
    memory = placed(memory, 16, mad);
    memory = placed(memory, 48,
                    {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x78, 0x77, 0x88, 0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    for (int sector = 1; sector < 16; ++sector)
        memory =
            placed(memory, static_cast<std::size_t>(64 * sector + 48),
                   {0xD3, 0xF7, 0xD3, 0xF7, 0xD3, 0xF7, 0x7F, 0x07, 0x88, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    return placed(memory, 64, kTextTlv);
}

// What the simulated RC663 sends when each card enters its field.
std::vector<Bytes> rc663Detections() {
    std::vector<Bytes> sent;
    sim::CardField field;
    sim::ReaderChip::Host host;
    host.emit = [&](Bytes bytes) {
        if (!bytes.empty() && (bytes[0] & 0x80)) sent.push_back(std::move(bytes));
    };
    host.later = [](Dispatch::Duration, std::function<void()> work) { work(); };
    auto chip = std::make_shared<sim::RC663Chip>(field, host, 259);
    chip->frame(Bytes{0x00, 0x10, 0x00, 0x06, 0x00, 0x21, 0x01, 0x2C, 0x00, 0x00});
    field.present("Classic1k", {0xDE, 0xAD, 0xBE, 0xEF});
    chip->fieldChanged();
    field.present("ISO15693", {1, 2, 3, 4, 5, 6, 7, 0xE0});
    chip->frame(Bytes{0x00, 0x06, 0x00, 0x00});  // detection resumed
    return sent;
}

// What the simulated PN544 sends while the host opens the administration
// pipe, creates the ISO 14443-A reader's pipe, starts the polling loop and
// a card comes into the field (acknowledges, answers, the target event),
// then its answer to a get-parameter of the card's UID.
Bytes pn544Session() {
    Bytes sent;
    sim::CardField field;
    sim::ReaderChip::Host host;
    host.emit = [&](Bytes bytes) { sent.insert(sent.end(), bytes.begin(), bytes.end()); };
    host.later = [](Dispatch::Duration, std::function<void()> work) { work(); };
    auto chip = std::make_shared<sim::PN544Chip>(field, host);
    int ns = 0;
    auto message = [&](int pipe, Bytes bytes) {
        Bytes frame{0, static_cast<std::uint8_t>(0x80 | (ns << 3) | 0x01), static_cast<std::uint8_t>(0x80 | pipe)};
        frame.insert(frame.end(), bytes.begin(), bytes.end());
        frame[0] = static_cast<std::uint8_t>(frame.size() + 1);
        ns = (ns + 1) & 7;
        Bytes chipFrame{0x02};
        const Bytes llc = sim::withCrcX25(frame);
        chipFrame.insert(chipFrame.end(), llc.begin(), llc.end());
        chip->frame(chipFrame);
    };
    chip->frame(Bytes{0x00, 0x01});
    message(1, {0x03});                    // open the administration pipe
    message(1, {0x10, 0x20, 0x00, 0x13});  // pipe 2 to the ISO 14443-A reader
    message(2, {0x03});
    message(1, {0x10, 0x20, 0x00, 0x94});  // pipe 3 to the polling loop
    message(3, {0x03});
    message(2, {0x50});              // reader requested
    message(3, {0x01, 0x06, 0x01});  // poll for ISO 14443-A
    field.present("NTAG213", {4, 1, 2, 3, 4, 5, 6});
    chip->fieldChanged();
    message(2, {0x02, 0x02});  // the card's UID
    return sent;
}

// What the simulated module answers while it is asked for its serial
// number: its RF exchange request, its acknowledge request and the serial
// number, each after a 2-byte length as the harness reads them.
Bytes samAnswers() {
    Bytes all;
    sim::SamModule module([&](Bytes answer) {
        all.push_back(static_cast<std::uint8_t>(answer.size() >> 8));
        all.push_back(static_cast<std::uint8_t>(answer.size()));
        all.insert(all.end(), answer.begin(), answer.end());
    });
    auto request = [&](const Bytes& tlv) {
        const std::size_t length = tlv.size() + 6;
        const auto lengthHigh = static_cast<std::uint8_t>(length >> 8);
        const auto lengthLow = static_cast<std::uint8_t>(length);
        Bytes data{0x04, 0xA0, 0xDA, 0x02, 0x63, 0x00, lengthHigh, lengthLow, 0x44, 0x0A, 0x44, 0x00, 0x00, 0x00};
        data.insert(data.end(), tlv.begin(), tlv.end());
        data.insert(data.end(), {0x00, 0x00});
        module.command(data);
    };
    module.command(Bytes{0x02});
    request({0xA0, 0x02, 0x96, 0x00});
    request({0xBD, 0x08, 0xA0, 0x06, 0xA0, 0x04, 0x81, 0x02, 0x00, 0x20});
    request({0xBD, 0x02, 0x8A, 0x00});
    return all;
}

// A FeliCa card's answer to a read of two blocks, as the chip drivers leave
// it: response code, IDm, status flags, block count, the blocks.
Bytes felicaAnswer() {
    sim::FelicaCard card({1, 2, 3, 4, 5, 6, 7, 8});
    Bytes answer{0x07, 1, 2, 3, 4, 5, 6, 7, 8, 0x00, 0x00, 0x02};
    const Bytes memory = card.memory();
    answer.insert(answer.end(), memory.begin(), memory.begin() + 32);
    return answer;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_seeds <corpus folder>\n";
        return 2;
    }
    gRoot = argv[1];

    // Images: PNGs in colour with alpha and in grey, baseline and progressive JPEGs.
    write("image_decode", "rgba_8x8.png", png(8, 8, PNG_FORMAT_RGBA));
    write("image_decode", "gray_5x3.png", png(5, 3, PNG_FORMAT_GRAY));
    write("image_decode", "rgb_8x8.jpg", jpeg(8, 8, false));
    write("image_decode", "rgb_16x8_progressive.jpg", jpeg(16, 8, true));

    // Sled packets: a barcode, a barcode in three parts cut in small pieces,
    // a button event behind a command reply, and two-channel traffic.
    const Bytes barcode = barcodeEvent(1, 'B', "4006381333931");
    write("sled_packets", "barcode", sledInput(0x00, 255, barcode));
    const Bytes scan = join({{0x00, 0x00, 'A'}, text("96385074")});
    write("sled_packets", "barcode_in_parts",
          sledInput(0x00, 3,
                    join({sim::sledPacket(0x26, 2, Bytes(scan.begin(), scan.begin() + 4)),
                          sim::sledPacket(0x27, 3, Bytes(scan.begin() + 4, scan.begin() + 8)),
                          sim::sledPacket(0x28, 4, Bytes(scan.begin() + 8, scan.end()))})));
    write("sled_packets", "reply_then_button",
          sledInput(0x00, 7,
                    join({sim::sledReply(0x0B, 5, 0x00, 0x00, Bytes{0x01}),
                          sim::sledPacket(0x06, 6, Bytes{0x00, 0x00, 0x01})})));
    write("sled_packets", "two_channels", sledInput(0x01, 255, join({barcode, barcodeEvent(7, 'B', "5012345678900")})));

    // The identity the simulated sled answers with.
    const sim::SledConfig sled;
    write("sled_identity", "identity",
          text(sled.serialNumber + "|" + sled.manufacturer + "|" + sled.name + "|" + sled.modelNumber + "|" +
               sled.firmwareRevision));
    write("sled_identity", "identity_four_part_firmware", text("SLD-0002|Tavrix|OmniraPro|OBCMR6BL|1.5.61.2"));

    // Host parameters: a device name, a number and a boolean; a file container.
    write("host_parameters", "text_number_boolean", join({hostText(u"VardaOmnira"), hostNumber(12.5), {0x07, 0x01}}));
    write("host_parameters", "file",
          join({hostText(u"PRN-0001"), hostFile("receipt.png", png(1, 1, PNG_FORMAT_GRAY))}));

    // Barcodes: type byte (type + 12), width byte (width + 2), data.
    write("barcode_encode", "ean13", join({{8, 4}, text("4006381333931")}));
    write("barcode_encode", "code39", join({{6, 3}, text("ORV-42")}));
    write("barcode_encode", "code128", join({{3, 4}, text("Receipt 0001")}));
    write("barcode_encode", "upca", join({{10, 5}, text("036000291452")}));

    // Payloads: texts of a scan, with the harness's counts at the end.
    write("json_containment", "scans", join({text("Barcode4006381333931EAN13"), {1, 2, 0, 1, 2, 3}}));
    write("json_containment", "card", join({text("RfidCard04A2B3C4en"), {2, 0, 3, 1, 1, 2}}));

    // File names.
    write("mime_type", "photo", text("Photo.JPG"));
    write("mime_type", "archive", text("archive.tar.gz"));
    write("mime_type", "accented", text("Caf\xC3\xA9 menu.pdf"));

    // Texts: UTF-8 with two- three- and four-byte characters; UTF-16 units.
    write("utf_conversion", "utf8", text("Caf\xC3\xA9 cr\xC3\xA8me 2.50 \xE2\x82\xAC \xF0\x9F\x93\xA6"));
    write("utf_conversion", "utf16", utf16le(u"Gr\u00F6\u00DFe \u6771\u4EAC \U0001F4E6"));

    // Card memory (first byte: the reader, for Type 5 with the block size
    // shifted left by 2): cards as delivered, and holding the text record.
    write("card_readers", "classic_blank", join({{0}, sim::Classic1kCard({0xDE, 0xAD, 0xBE, 0xEF}).memory()}));
    write("card_readers", "classic_ndef", join({{0}, formattedClassic()}));
    const Bytes ntag = sim::Type2Card(sim::Type2Chip::NTAG213, {4, 1, 2, 3, 4, 5, 6}).memory();
    write("card_readers", "ntag213_delivered", join({{1}, ntag}));
    write("card_readers", "ntag213_ndef", join({{1}, placed(ntag, 16, kTextTlv)}));
    const Bytes ultralight = sim::Type2Card(sim::Type2Chip::Ultralight, {4, 1, 2, 3, 4, 5, 7}).memory();
    write("card_readers", "ultralight_raw", join({{1}, placed(ultralight, 16, text("raw bytes"))}));
    write("card_readers", "ultralight_size_1", join({{1}, placed(ultralight, 12, {0xE1, 0x10, 0x01, 0x00})}));
    const Bytes vicinity = sim::Iso15693Card({1, 2, 3, 4, 5, 6, 7, 0xE0}).memory();
    write("card_readers", "type5_ndef",
          join({{2 | (4 << 2)}, placed(placed(vicinity, 0, {0xE1, 0x40, 0x20, 0x00}), 4, kTextTlv)}));
    write("card_readers", "type5_raw_blocks_of_8", join({{2 | (8 << 2)}, placed(vicinity, 0, text("raw data"))}));

    // Chip bytes (first byte: the piece size - 1): card detections as the
    // simulated RC663 sends them, and answers of each kind.
    const std::vector<Bytes> detections = rc663Detections();
    write("rc663_input", "detections", join({{255}, detections.at(0), detections.at(1)}));
    write("rc663_input", "detection_in_pieces", join({{2}, detections.at(0)}));
    write("rc663_input", "answers",
          join({{255},
                {0x00, 0x00, 0x00, 0x01, 0x0A},
                {0x00, 0x06, 0x00, 0x00},
                {0x00, 0x00, 0x00, 0x04, 0x06, 0x63, 0x01, 0x03}}));
    write("rc663_input", "picopass", join({{255}, {0x80, 0x06, 0x00, 0x09, 3, 1, 2, 3, 4, 5, 6, 7, 8}}));

    // PN544 bytes (first byte: the piece size - 1), whole and in pieces.
    const Bytes pn544 = pn544Session();
    write("pn544_input", "session", join({{255}, pn544}));
    write("pn544_input", "session_in_pieces", join({{4}, pn544}));

    // The module's answers; FeliCa read answers (first byte: blocks asked for).
    write("sam_answers", "serial_number", samAnswers());
    write("felica_read", "two_blocks", join({{2}, felicaAnswer()}));
    write("felica_read", "status_error", {1, 0x07, 1, 2, 3, 4, 5, 6, 7, 8, 0x01, 0xA6});

    std::cout << "make_fuzz_seeds: " << gWritten << " seeds written under " << gRoot << '\n';
    return 0;
}
