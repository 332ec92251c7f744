// The simulated receipt printer, driven as a host would drive it: the test
// opens the printer's accessory session, writes command bytes it builds
// itself from the printer's command tables and reads the answers back. The
// printed receipt is checked through its PNG, decoded with libpng, and its
// text through iconv. On the virtual clock.
#include <gtest/gtest.h>
#include <iconv.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/ExternalAccessory/ExternalAccessory.h"
#include "Simulator/Printer/PrinterSimulator.h"

using namespace std::chrono_literals;
using Dispatch::Clock;
using sim::PrinterConfig;
using sim::PrinterFault;
using sim::PrinterFaultPlan;
using sim::PrinterRequest;
using sim::PrinterSimulator;

namespace {

using Bytes = std::vector<std::uint8_t>;
const std::string kProtocol = "com.selvoran.printer";

void append(Bytes& out, const Bytes& more) {
    for (std::uint8_t b : more) out.push_back(b);
}
void append(Bytes& out, const std::string& text) {
    for (char c : text) out.push_back(static_cast<std::uint8_t>(c));
}

// ESC ! mode, ESC a justification, GS ! size, GS L 0 0: the attribute block
// that goes before a text and, with zeros, after it.
Bytes attributes(std::uint8_t mode = 0, std::uint8_t justification = 0, std::uint8_t size = 0) {
    return {0x1B, 0x21, mode, 0x1B, 0x61, justification, 0x1D, 0x21, size, 0x1D, 0x4C, 0x00, 0x00};
}

// A text job: attributes, the text bytes, the default block, a line feed.
Bytes textJob(const std::string& text, std::uint8_t mode = 0, std::uint8_t justification = 0, std::uint8_t size = 0) {
    Bytes out = attributes(mode, justification, size);
    append(out, text);
    append(out, attributes());
    out.push_back(0x0A);
    return out;
}

// {n} of the raster commands: the value in ASCII digits.
void appendNumber(Bytes& out, long n) { append(out, std::to_string(n)); }

// A one-bit picture: rows of dots, true black.
using Picture = std::vector<std::vector<bool>>;

// A row packed most significant bit first, 1 black, up to its last black dot
// (at least one dot), as a host sends it.
Bytes packRow(const std::vector<bool>& row) {
    std::size_t n = 1;
    for (std::size_t i = 0; i < row.size(); ++i)
        if (row[i]) n = i + 1;
    Bytes packed((n + 7) / 8, 0);
    for (std::size_t i = 0; i < n && i < row.size(); ++i)
        if (row[i]) packed[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    return packed;
}

// FE-RLE: runs of at most 250 equal bytes, one byte alone or b b count.
Bytes feRle(const Bytes& in) {
    Bytes out;
    for (std::size_t i = 0; i < in.size();) {
        std::size_t run = 1;
        while (i + run < in.size() && in[i + run] == in[i] && run < 250) ++run;
        out.push_back(in[i]);
        if (run > 1) {
            out.push_back(in[i]);
            out.push_back(static_cast<std::uint8_t>(run));
        }
        i += run;
    }
    return out;
}

// A raster page of the picture with a top margin of 16 dots.
Bytes rasterPage(const Picture& picture, bool compressed, int dpi = 204) {
    Bytes out = {0x1C, 0x3C, 0x45, 0x50, 0x4F, 0x53, 0x3E, 0x18};
    append(out, Bytes{0x1B, 0x2A, 0x74});
    appendNumber(out, dpi);
    out.push_back('R');
    append(out, Bytes{0x1B, 0x26, 0x6C});
    appendNumber(out, static_cast<long>(picture.size()) + 16);
    out.push_back('P');
    append(out, Bytes{0x1B, 0x2A, 0x62, static_cast<std::uint8_t>(compressed ? '2' : '0'), 0x4D});
    append(out, Bytes{0x1B, 0x2A, 0x70, 0x31, 0x36, 0x59});
    append(out, Bytes{0x1B, 0x2A, 0x70, 0x30, 0x58});
    for (const auto& row : picture) {
        Bytes data = compressed ? feRle(packRow(row)) : packRow(row);
        append(out, Bytes{0x1B, 0x2A, 0x62});
        appendNumber(out, static_cast<long>(data.size()));
        out.push_back('W');
        append(out, data);
    }
    if (compressed) append(out, Bytes{0x1B, 0x2A, 0x62, 0x30, 0x4D});
    append(out, Bytes{0x1B, 0x2A, 0x72, 0x42});
    return out;
}

// The receipt's PNG decoded with libpng: true where a dot is black.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> grey;
    bool black(int x, int y) const { return grey[static_cast<std::size_t>(y * width + x)] < 128; }
};

Image decodePng(const Bytes& png) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Image out;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return out;
    image.format = PNG_FORMAT_GRAY;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.grey.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.grey.data(), 0, nullptr)) return {};
    return out;
}

// Ink of rows [top, bottom): the black dots' column range and count.
struct Ink {
    int left = -1;
    int right = -1;  // last black column
    int top = -1;
    int bottom = -1;  // last black row
    long dots = 0;
    int span() const { return right - left + 1; }
    int rows() const { return bottom - top + 1; }
};

Ink inkOf(const Image& image, int top, int bottom) {
    Ink ink;
    for (int y = std::max(0, top); y < std::min(bottom, image.height); ++y)
        for (int x = 0; x < image.width; ++x) {
            if (!image.black(x, y)) continue;
            ++ink.dots;
            if (ink.left < 0 || x < ink.left) ink.left = x;
            if (x > ink.right) ink.right = x;
            if (ink.top < 0) ink.top = y;
            ink.bottom = y;
        }
    return ink;
}

// iconv's reading of bytes in a code page, as UTF-8.
std::string iconvDecode(const char* charset, const Bytes& bytes) {
    iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return "<no " + std::string(charset) + ">";
    std::string out(bytes.size() * 4, '\0');
    char* in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes.data()));
    char* o = out.data();
    std::size_t inLeft = bytes.size(), outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

PrinterFaultPlan fault(PrinterFault kind, Dispatch::Duration delay = 10ms) {
    PrinterFaultPlan plan;
    plan.kind = kind;
    plan.delay = delay;
    return plan;
}

// The host side: one session on the main run loop, reads kept as they came.
class Host : public EA::StreamDelegate {
public:
    void stream(EA::Stream& s, EA::StreamEvent e) override {
        if (e != EA::StreamEvent::HasBytesAvailable) return;
        std::uint8_t buf[4096];
        long n = static_cast<EA::InputStream&>(s).read(buf, sizeof buf);
        if (n > 0) reads.push_back(Bytes(buf, buf + n));
    }
    Bytes all() const {
        Bytes out;
        for (auto& r : reads) append(out, r);
        return out;
    }
    std::vector<Bytes> reads;
    std::shared_ptr<EA::EASession> session;
};

class PrinterSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::useVirtual();
        Dispatch::setGuardHandler([](const char* what) { ADD_FAILURE() << "guard: " << what; });
        Dispatch::drainMainQueue();
    }
    void TearDown() override {
        host.reset();
        printer.reset();
        Clock::advance(0ms);
        Dispatch::discardPending();
        Dispatch::setGuardHandler(nullptr);
    }
    void start(PrinterConfig config = {}) {
        printer = PrinterSimulator::create(std::move(config));
        printer->attach();
        open();
    }
    void open() {
        host = std::make_shared<Host>();
        auto accessory = printer->link()->accessory();
        ASSERT_TRUE(accessory);
        host->session = EA::EASession::initWithAccessory(accessory, accessory->protocolStrings().front());
        ASSERT_TRUE(host->session);
        for (EA::Stream* st : {static_cast<EA::Stream*>(host->session->inputStream().get()),
                               static_cast<EA::Stream*>(host->session->outputStream().get())}) {
            st->setDelegate(host);
            st->scheduleInRunLoop(Dispatch::RunLoop::main());
            st->open();
        }
        settle();
    }
    static void settle() { Clock::advance(0ms); }
    long writeRaw(const Bytes& bytes) { return host->session->outputStream()->write(bytes.data(), bytes.size()); }
    void write(const Bytes& bytes) {
        ASSERT_EQ(writeRaw(bytes), static_cast<long>(bytes.size()));
        settle();
    }
    // Writes a request and answers what came back for it.
    Bytes ask(const Bytes& request) {
        host->reads.clear();
        write(request);
        return host->all();
    }
    Bytes status() { return ask({0x10, 0x04, 0x14}); }
    std::uint32_t statusWord() {
        Bytes r = status();
        if (r.size() != 6) return 0xFFFFFFFF;
        return r[2] | (r[3] << 8) | (r[4] << 16) | (std::uint32_t(r[5]) << 24);
    }

    std::shared_ptr<PrinterSimulator> printer;
    std::shared_ptr<Host> host;
};

TEST_F(PrinterSimTest, DefaultPrinterAsAnAccessory) {
    start();
    auto a = printer->link()->accessory();
    EXPECT_EQ(a->serialNumber(), "PRN-0001");
    EXPECT_EQ(a->manufacturer(), "SELVORAN");
    EXPECT_EQ(a->protocolStrings(), std::vector<std::string>{kProtocol});
    EXPECT_EQ(printer->printerId(), 168);
    EXPECT_EQ(printer->geometry().dots, 608);
    EXPECT_EQ(printer->geometry().dpi, 204);
    EXPECT_EQ(ask({0x1D, 0x49, 0x01}), (Bytes{168}));
}

TEST_F(PrinterSimTest, IdentifiesAsEveryModelOfTheTable) {
    struct Row {
        std::vector<int> ids;
        int dots;
        int dpi;
    };
    // The model table: ids, page width and resolution.
    const std::vector<Row> table = {
        {{95, 101, 148, 163, 166, 179}, 608, 204},
        {{161, 523}, 576, 204},
        {{522}, 576, 204},
        {{154}, 1600, 200},
        {{162}, 2368, 300},
        {{142}, 576, 204},
        {{93, 126, 149}, 608, 204},
        {{117}, 640, 204},
        {{167}, 448, 204},
        {{168}, 608, 204},
        {{550}, 384, 203},
        {{515}, 416, 203},
        {{520}, 640, 204},
        {{185}, 640, 204},
        {{517}, 608, 204},
        {{153, 561}, 384, 203},
        {{88}, 1600, 200},
        {{89}, 2368, 300},
        {{173}, 448, 204},
        {{172}, 608, 204},
        {{535}, 384, 204},
        {{159}, 384, 204},
        {{524}, 832, 204},
        {{567}, 640, 204},
        {{541}, 448, 204},
        {{549}, 832, 204},
        {{530}, 960, 300},
    };
    start();
    for (const auto& row : table) {
        for (int id : row.ids) {
            SCOPED_TRACE("id " + std::to_string(id));
            ASSERT_TRUE(printer->setModel(id));
            EXPECT_EQ(printer->geometry().dots, row.dots);
            EXPECT_EQ(printer->geometry().dpi, row.dpi);
            Bytes first = ask({0x1D, 0x49, 0x01});
            if (id < 255) {
                EXPECT_EQ(first, (Bytes{static_cast<std::uint8_t>(id)}));
            } else {
                // 0xFF announces the extended id: high byte, low byte.
                EXPECT_EQ(first, (Bytes{0xFF}));
                EXPECT_EQ(ask({0x1D, 0x49, 0xFF}),
                          (Bytes{static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF)}));
            }
        }
    }
    // The worked examples: 117 is the byte 0x75; 523 is 0xFF, then 02 0B.
    printer->setModel(117);
    EXPECT_EQ(ask({0x1D, 0x49, 0x01}), (Bytes{0x75}));
    printer->setModel(523);
    EXPECT_EQ(ask({0x1D, 0x49, 0xFF}), (Bytes{0x02, 0x0B}));
    // An id of no model is still what the printer answers.
    EXPECT_FALSE(printer->setModel(0));
    EXPECT_EQ(ask({0x1D, 0x49, 0x01}), (Bytes{0x00}));
}

TEST_F(PrinterSimTest, ThreeHundredDpiMechanismShowsInFeaturesAndGeometry) {
    start();
    Bytes plain = ask({0x1C, 0xDD, 0x01, 0xFF, 0x00});
    ASSERT_EQ(plain.size(), 7u);
    EXPECT_EQ(plain[0] & 0x0F, 7);  // count: the reply's length
    EXPECT_EQ(plain[6] & 0x02, 0);  // byte 6 bit 1: 300 dpi
    EXPECT_NE(plain[1] & 0x08, 0);  // byte 1 bit 3: Bluetooth interface
    for (auto [id, dots] : {std::pair{117, 960}, std::pair{520, 976}}) {
        ASSERT_TRUE(printer->setModel(id, true));
        EXPECT_EQ(printer->geometry().dots, dots);
        EXPECT_EQ(printer->geometry().dpi, 300);
        Bytes features = ask({0x1C, 0xDD, 0x01, 0xFF, 0x00});
        ASSERT_EQ(features.size(), 7u);
        EXPECT_NE(features[6] & 0x02, 0);
    }
    printer->setModel(117, false);
    EXPECT_EQ(printer->geometry().dots, 640);
    // A reply given whole, such as one of a wrong length.
    printer->setFeaturesReply(Bytes{0x05, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x06});
    EXPECT_EQ(ask({0x1C, 0xDD, 0x01, 0xFF, 0x00}), (Bytes{0x05, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x06}));
}

TEST_F(PrinterSimTest, EveryStatusFlagSetsItsBit) {
    const std::vector<std::pair<std::string, int>> bits = {
        {"StsNOPAPER", 0},    {"StsNEARENDPAP", 2}, {"StsTICKETOUT", 5},     {"StsNOHEAD", 8},
        {"StsNOCOVER", 9},    {"StsSPOOLING", 10},  {"StsPAPERROLLING", 11}, {"StsLFPRESSED", 13},
        {"StsFFPRESSED", 14}, {"StsOVERTEMP", 16},  {"StsHLVOLT", 19},       {"StsPAPERJAM", 22},
        {"StsCUTERROR", 24},  {"StsRAMERROR", 26},  {"StsEEPROMERROR", 27},
    };
    start();
    EXPECT_EQ(statusWord(), 0u);
    for (const auto& [name, bit] : bits) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(printer->setStatusFlags(name));
        EXPECT_EQ(statusWord(), 1u << bit);
    }
    // The worked examples of the reply bytes.
    ASSERT_TRUE(printer->setStatusFlags("StsNOPAPER"));
    EXPECT_EQ(status(), (Bytes{0x10, 0x0F, 0x01, 0x00, 0x00, 0x00}));
    ASSERT_TRUE(printer->setStatusFlags("StsNEARENDPAP\rStsSPOOLING\rStsPAPERROLLING"));
    EXPECT_EQ(status(), (Bytes{0x10, 0x0F, 0x04, 0x0C, 0x00, 0x00}));
    // An unknown name changes nothing; "" clears.
    EXPECT_FALSE(printer->setStatusFlags("StsNOPAPER\rStsBOGUS"));
    EXPECT_EQ(statusWord(), 0x0C04u);
    EXPECT_TRUE(printer->setStatusFlags(""));
    EXPECT_EQ(statusWord(), 0u);
    // Bits no flag names, such as bit 1.
    printer->setStatusWord(0x0202);
    EXPECT_EQ(status(), (Bytes{0x10, 0x0F, 0x02, 0x02, 0x00, 0x00}));
}

TEST_F(PrinterSimTest, SpoolsForAWhileAfterEachPage) {
    PrinterConfig config;
    config.spoolTime = 400ms;
    start(config);
    write(rasterPage({{true}}, true));
    EXPECT_EQ(statusWord(), 1u << 10);
    Clock::advance(399ms);
    EXPECT_EQ(statusWord(), 1u << 10);
    Clock::advance(1ms);
    EXPECT_EQ(statusWord(), 0u);
    EXPECT_EQ(printer->pagesPrinted(), 1);
}

TEST_F(PrinterSimTest, KeepAliveIsCountedAndPrintsNothing) {
    start();
    write({0x00, 0x18});
    write({0x00});
    write({0x18});  // cut between the two writes
    EXPECT_EQ(printer->keepAlives(), 2);
    EXPECT_TRUE(printer->takeReceipt().empty());
    EXPECT_TRUE(host->all().empty());
}

TEST_F(PrinterSimTest, TextThroughTheCodePagesOfTheWorkedExamples) {
    start();
    // "Aé" with the default font, as the text commands send it.
    Bytes job = attributes();
    append(job, Bytes{0x41, 0x1B, 0x74, 0x00, 0x1B, 0x74, 0x00, 0x82});
    append(job, attributes());
    job.push_back(0x0A);
    // Ñ, then the euro sign from PC858 (ESC t 19).
    append(job, Bytes{0x1B, 0x74, 0x00, 0x1B, 0x74, 0x00, 0xA5, 0x1B, 0x74, 0x13, 0xD5, 0x0A});
    // Sent a byte at a time: commands cut anywhere still read the same.
    for (std::uint8_t b : job) ASSERT_EQ(writeRaw({b}), 1);
    auto receipt = printer->takeReceipt();
    ASSERT_EQ(receipt.lines.size(), 2u);
    EXPECT_EQ(receipt.lines[0].text(), "A\u00e9");
    EXPECT_EQ(receipt.lines[1].text(), "\u00d1\u20ac");
    EXPECT_EQ(receipt.transcript, "A\u00e9\n\u00d1\u20ac\n");
    EXPECT_EQ(printer->codeTable(), 19);
}

TEST_F(PrinterSimTest, EveryCodePageReadsAsIconvReadsIt) {
    const std::vector<std::pair<std::uint8_t, const char*>> pages = {
        {0, "CP437"}, {2, "CP850"}, {3, "CP860"}, {4, "CP863"}, {5, "CP865"}, {19, "CP858"},
    };
    start();
    Bytes upper;
    for (int b = 0x80; b <= 0xFF; ++b) upper.push_back(static_cast<std::uint8_t>(b));
    for (auto [number, charset] : pages) {
        SCOPED_TRACE(charset);
        Bytes job{0x1B, 0x74, number};
        append(job, upper);
        job.push_back(0x0A);
        write(job);
        auto receipt = printer->takeReceipt();
        // 128 cells of 12 dots do not fit 608 dots: the text goes on over
        // three lines.
        ASSERT_EQ(receipt.lines.size(), 3u);
        std::string text;
        for (const auto& line : receipt.lines) text += line.text();
        EXPECT_EQ(text, iconvDecode(charset, upper));
    }
}

TEST_F(PrinterSimTest, PngShowsAlignmentSizesAndStyles) {
    start();
    const std::string word = "HHHH";
    struct Case {
        const char* name;
        std::uint8_t mode, justification, size;
    };
    const std::vector<Case> cases = {
        {"left", 0x00, 0, 0x00},    {"center", 0x00, 1, 0x00},   {"right", 0x00, 2, 0x00},
        {"width 2", 0x00, 0, 0x10}, {"height 3", 0x00, 0, 0x02}, {"bold", 0x08, 0, 0x00},
        {"font B", 0x01, 0, 0x00},  {"italic", 0x40, 0, 0x00},   {"underline", 0x80, 0, 0x00},
    };
    Bytes job;
    for (const auto& c : cases) append(job, textJob(word, c.mode, c.justification, c.size));
    write(job);
    auto receipt = printer->takeReceipt();
    ASSERT_EQ(receipt.lines.size(), cases.size());
    Image image = decodePng(sim::encodePng(receipt));
    ASSERT_EQ(image.width, 608);
    ASSERT_EQ(image.height, receipt.paper.height());

    std::vector<Ink> ink;
    for (const auto& line : receipt.lines) ink.push_back(inkOf(image, line.top, line.top + line.height));
    const Ink& plain = ink[0];
    ASSERT_GT(plain.dots, 0);
    // Four cells of 12 dots: the ink lies inside the cells, flush left, in
    // the middle, flush right.
    EXPECT_GE(plain.left, 0);
    EXPECT_LT(plain.left, 12);
    EXPECT_GT(plain.span(), 36);
    EXPECT_LE(plain.span(), 48);
    EXPECT_NEAR((ink[1].left + ink[1].right) / 2.0, 608 / 2.0, 2.0);
    EXPECT_LE(ink[2].right, 607);
    EXPECT_GT(ink[2].right, 607 - 12);
    // Width twice, height three times; bold darker; font B narrower.
    EXPECT_NEAR(ink[3].span(), plain.span() * 2.0, 4.0);
    EXPECT_NEAR(ink[4].rows(), plain.rows() * 3.0, 4.0);
    EXPECT_NEAR(ink[4].span(), plain.span(), 2.0);
    EXPECT_GT(ink[5].dots, plain.dots * 5 / 4);
    EXPECT_LT(ink[6].span(), plain.span() * 0.85);
    // Italic: the strokes lean right, so the top of the letters starts
    // further right than their foot.
    auto firstColumn = [&](int y) {
        for (int x = 0; x < image.width; ++x)
            if (image.black(x, y)) return x;
        return -1;
    };
    EXPECT_GT(firstColumn(ink[7].top + 1), firstColumn(ink[7].bottom - 1));
    EXPECT_EQ(firstColumn(plain.top + 1), firstColumn(plain.bottom - 1));
    // Underline: one unbroken row under all four cells.
    int y = ink[8].bottom;
    int run = 0;
    for (int x = 0; x < 48; ++x) run += image.black(x, y) ? 1 : 0;
    EXPECT_EQ(run, 48);

    // Each line's layout in the transcript.
    EXPECT_NE(receipt.transcript.find("HHHH\t[center]\n"), std::string::npos);
    EXPECT_NE(receipt.transcript.find("HHHH\t[width 2]\n"), std::string::npos);
}

TEST_F(PrinterSimTest, JustificationTakesEffectAtTheStartOfALine) {
    start();
    // Centred from the first line on; the closing block's ESC a 0 comes
    // after the text and only applies to the line after it.
    Bytes job = attributes(0, 1, 0);
    append(job, std::string("AB\nCD"));
    append(job, attributes());
    job.push_back(0x0A);
    append(job, std::string("EF\n"));
    write(job);
    auto receipt = printer->takeReceipt();
    ASSERT_EQ(receipt.lines.size(), 3u);
    EXPECT_EQ(receipt.lines[0].justification, 1);
    EXPECT_EQ(receipt.lines[1].justification, 1);
    EXPECT_EQ(receipt.lines[2].justification, 0);
    // A line feed on an empty line feeds paper; tear-off resets the paper.
    write({0x0A, 0x0A});
    auto blank = printer->takeReceipt();
    EXPECT_TRUE(blank.lines.empty());
    EXPECT_EQ(blank.paper.height(), 60);
    EXPECT_EQ(blank.transcript, "\n\n");
}

TEST_F(PrinterSimTest, TabsAndLineWrap) {
    start();
    // Tab stops every 8 columns of 12 dots.
    write({'a', 'b', 0x09, 'c', 0x0A});
    auto receipt = printer->takeReceipt();
    ASSERT_EQ(receipt.lines.size(), 1u);
    EXPECT_EQ(receipt.lines[0].text(), "ab      c");
    // Eight-times-wide cells (96 dots): six fit 608 dots, the seventh goes
    // on the next line. A tab past the printing area does nothing.
    Bytes wide = {0x1D, 0x21, 0x70};
    append(wide, std::string("ABCDEFG\t\tH\nABCDE\t\tX\n"));
    write(wide);
    receipt = printer->takeReceipt();
    std::vector<std::string> texts;
    for (const auto& line : receipt.lines) texts.push_back(line.text());
    EXPECT_EQ(texts, (std::vector<std::string>{"ABCDEF", "G  H", "ABCDE ", "X"}));
    EXPECT_EQ(receipt.lines[0].runs[0].style.width, 8);
}

TEST_F(PrinterSimTest, RasterPageOfTheWorkedExample) {
    start();
    // An 8 x 1 black picture, left-aligned, 204 dpi, FE-RLE, top margin 16.
    write({0x1C, 0x3C, 0x45, 0x50, 0x4F, 0x53, 0x3E, 0x18, 0x1B, 0x2A, 0x74, 0x32, 0x30, 0x34, 0x52,
           0x1B, 0x26, 0x6C, 0x31, 0x37, 0x50, 0x1B, 0x2A, 0x62, 0x32, 0x4D, 0x1B, 0x2A, 0x70, 0x31,
           0x36, 0x59, 0x1B, 0x2A, 0x70, 0x30, 0x58, 0x1B, 0x2A, 0x70, 0x30, 0x58, 0x1B, 0x2A, 0x62,
           0x31, 0x57, 0xFF, 0x1B, 0x2A, 0x62, 0x30, 0x4D, 0x1B, 0x2A, 0x72, 0x42});
    auto receipt = printer->takeReceipt();
    ASSERT_EQ(receipt.pages.size(), 1u);
    const auto& page = receipt.pages[0];
    EXPECT_EQ(page.resolution, 204);
    EXPECT_EQ(page.pageLength, 17);
    EXPECT_TRUE(page.compressed);
    EXPECT_FALSE(page.statedWidth);
    Image image = decodePng(sim::encodePng(receipt));
    ASSERT_EQ(image.width, 608);
    ASSERT_EQ(image.height, 17);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 608; ++x) ASSERT_EQ(image.black(x, y), y == 16 && x < 8) << x << "," << y;
}

TEST_F(PrinterSimTest, RasterPagesDotForDotInBothCodings) {
    start();
    // A picture with long runs (a 300-dot bar: FE-RLE runs of 250 and more),
    // a white row, a checkerboard, and a row with one dot at column 0.
    Picture picture(6, std::vector<bool>(608, false));
    for (int x = 0; x < 600; ++x) picture[0][static_cast<std::size_t>(x)] = x < 300 || (x % 3 == 0);
    for (int x = 0; x < 608; ++x) picture[2][static_cast<std::size_t>(x)] = (x / 4) % 2 == 0;
    for (int x = 0; x < 608; ++x) picture[3][static_cast<std::size_t>(x)] = (x / 4) % 2 == 1;
    picture[4][0] = true;
    picture[5][607] = true;
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "FE-RLE" : "plain");
        write(rasterPage(picture, compressed));
        auto receipt = printer->takeReceipt();
        ASSERT_EQ(receipt.pages.size(), 1u);
        EXPECT_EQ(receipt.pages[0].compressed, compressed);
        EXPECT_EQ(receipt.pages[0].rowCommands, 6);
        Image image = decodePng(sim::encodePng(receipt));
        ASSERT_EQ(image.height, 16 + 6);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < 608; ++x) {
                bool expected = y >= 16 && picture[static_cast<std::size_t>(y - 16)][static_cast<std::size_t>(x)];
                ASSERT_EQ(image.black(x, y), expected) << x << "," << y;
            }
    }
}

TEST_F(PrinterSimTest, RasterRowPositionsAndMarginBits) {
    start();
    Bytes job = {0x1B, 0x2A, 0x62, 0x32, 0x4D};  // FE-RLE
    // A white row with 48 margin bits: seven 00 bytes coded as 00 00 07.
    append(job, Bytes{0x1B, 0x2A, 0x62, 0x33, 0x57, 0x00, 0x00, 0x07});
    // Rows skipped: the next row goes 10 dots below the top.
    append(job, Bytes{0x1B, 0x2A, 0x70, 0x31, 0x30, 0x59});
    append(job, Bytes{0x1B, 0x2A, 0x62, 0x31, 0x57, 0x80});
    // A horizontal margin moves the row right.
    append(job, Bytes{0x1B, 0x2A, 0x70, 0x31, 0x30, 0x30, 0x58});
    append(job, Bytes{0x1B, 0x2A, 0x62, 0x31, 0x57, 0x80});
    append(job, Bytes{0x1B, 0x2A, 0x72, 0x42});
    write(job);
    auto receipt = printer->takeReceipt();
    ASSERT_EQ(receipt.pages.size(), 1u);
    const auto& page = receipt.pages[0];
    EXPECT_EQ(page.height, 12);
    long black = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) black += page.black(x, y);
    EXPECT_EQ(black, 2);
    EXPECT_TRUE(page.black(0, 10));
    EXPECT_TRUE(page.black(100, 11));
}

TEST_F(PrinterSimTest, TextAndPagesShareThePaper) {
    start();
    Bytes job = textJob("Total");
    append(job, rasterPage({{true, true}}, true));
    job.push_back(0x0A);
    write(job);
    auto receipt = printer->takeReceipt();
    ASSERT_EQ(receipt.lines.size(), 1u);
    ASSERT_EQ(receipt.pages.size(), 1u);
    EXPECT_EQ(receipt.pages[0].top, receipt.lines[0].top + receipt.lines[0].height);
    EXPECT_EQ(receipt.paper.height(), 30 + 17 + 30);
    EXPECT_EQ(receipt.transcript, "Total\n[raster 608x17]\n\n");
}

TEST_F(PrinterSimTest, ModelWidthAppliesToThePaper) {
    start();
    ASSERT_TRUE(printer->setModel(550));  // E-uno: 384 dots
    write(textJob("x", 0, 2, 0));
    auto receipt = printer->takeReceipt();
    EXPECT_EQ(receipt.paper.width(), 384);
    EXPECT_EQ(receipt.dpi, 203);
    Image image = decodePng(sim::encodePng(receipt));
    EXPECT_EQ(image.width, 384);
    EXPECT_GT(inkOf(image, 0, image.height).right, 384 - 12);
}

TEST_F(PrinterSimTest, AnswerFaults) {
    start();
    printer->injectFault(PrinterRequest::Status, fault(PrinterFault::Missing));
    EXPECT_TRUE(status().empty());
    EXPECT_EQ(status().size(), 6u);  // once only

    printer->injectFault(PrinterRequest::Status, fault(PrinterFault::Short));
    EXPECT_EQ(status().size(), 5u);
    auto keepOne = fault(PrinterFault::Short);
    keepOne.keep = 1;
    printer->injectFault(PrinterRequest::ExtendedIdentify, keepOne);
    EXPECT_EQ(ask({0x1D, 0x49, 0xFF}).size(), 1u);

    printer->injectFault(PrinterRequest::Identify, fault(PrinterFault::Late, 2500ms));
    EXPECT_TRUE(ask({0x1D, 0x49, 0x01}).empty());
    Clock::advance(2499ms);
    EXPECT_TRUE(host->all().empty());
    Clock::advance(1ms);
    EXPECT_EQ(host->all(), (Bytes{168}));

    auto split = fault(PrinterFault::Split, 50ms);
    split.pieces = 3;
    printer->injectFault(PrinterRequest::Status, split);
    EXPECT_EQ(status().size(), 2u);
    Clock::advance(100ms);
    EXPECT_EQ(host->reads.size(), 3u);
    EXPECT_EQ(host->all().size(), 6u);

    // A fault for good, until cleared; Any matches every request.
    printer->injectFault(PrinterRequest::Any, fault(PrinterFault::Missing), -1);
    EXPECT_TRUE(status().empty());
    EXPECT_TRUE(ask({0x1C, 0xDD, 0x01, 0xFF, 0x00}).empty());
    printer->clearFaults();
    EXPECT_EQ(status().size(), 6u);

    printer->injectFault(PrinterRequest::Status, fault(PrinterFault::DropLink, 20ms));
    EXPECT_TRUE(status().empty());
    EXPECT_TRUE(printer->attached());
    Clock::advance(20ms);
    EXPECT_FALSE(printer->attached());
}

TEST_F(PrinterSimTest, WriteAndLinkFaults) {
    start();
    printer->setMaxWriteChunk(3);
    EXPECT_EQ(writeRaw({0x41, 0x42, 0x43, 0x44, 0x0A}), 3);
    printer->setMaxWriteChunk(0);
    printer->stallWritesFor(1s);
    EXPECT_EQ(writeRaw({0x44}), 0);
    Clock::advance(1s);
    EXPECT_EQ(writeRaw({0x44, 0x0A}), 2);
    EXPECT_EQ(printer->takeReceipt().lines.at(0).text(), "ABCD");

    // The printer leaves in the middle of a job: what came before the drop
    // is what it printed.
    printer->dropAfterBytes(4);
    EXPECT_EQ(writeRaw({'1', '2', 0x0A}), 3);
    settle();
    EXPECT_TRUE(printer->attached());
    EXPECT_EQ(writeRaw({'3', '4', 0x0A}), 3);
    settle();
    EXPECT_FALSE(printer->attached());
    EXPECT_EQ(writeRaw({'5'}), -1);
    auto receipt = printer->takeReceipt();
    ASSERT_EQ(receipt.lines.size(), 1u);
    EXPECT_EQ(receipt.lines[0].text(), "12");

    // Attached again, a new session reads afresh.
    printer->attach();
    open();
    EXPECT_EQ(ask({0x1D, 0x49, 0x01}), (Bytes{168}));
    printer->failStreams();
    settle();
    EXPECT_EQ(host->session->inputStream()->streamStatus(), EA::StreamStatus::Error);
}

TEST_F(PrinterSimTest, CommandLogNamesWhatCameIn) {
    start();
    write({0x1B, 0x40, 0x1B, 0x70, 0x00, 0x19, 0xFA, 0x1D, 0x56, 0x42, 0x00, 'o', 'k', 0x0A});
    std::vector<std::string> names;
    for (const auto& c : printer->commandLog()) names.push_back(c.command.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ESC @", "ESC p", "GS V", "text", "LF"}));
    EXPECT_EQ(printer->takeReceipt().lines.at(0).text(), "ok");
    EXPECT_EQ(printer->receivedBytes().size(), 14u);
}

}  // namespace
