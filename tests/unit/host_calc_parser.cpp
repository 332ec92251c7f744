// The host program's reading of calculation lines, and its turning of the
// parsed arguments into host values.
#include <gtest/gtest.h>

#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "Simulator/Host/CalcParser.h"
#include "Simulator/Host/HostSession.h"

using host::CalcTerm;
using host::ParsedLine;
using Kind = CalcTerm::Kind;

namespace {

// A compact picture of a parsed call: name|arg|arg where an argument is its
// terms joined with &, each written as T"text", N<number>, B1/B0 or F"path".
std::string describe(const ParsedLine& p) {
    std::string s = p.call.name;
    for (const auto& argument : p.call.arguments) {
        s += '|';
        for (std::size_t i = 0; i < argument.terms.size(); ++i) {
            const CalcTerm& t = argument.terms[i];
            // The separator goes before the second and later terms, so an argument with a single
            // term shows no &.
            if (i) s += '&';
            switch (t.kind) {
            // The text goes in unescaped: a quote, & or ; inside it looks just like the picture's
            // own marks. The argument "ü ; ) & " is one term although its picture holds an &.
            case Kind::Text: s.append("T\"").append(t.text).append("\""); break;
            // Numbers are shown as the host would write them as text, not as typed, so 3.50 is
            // expected as N3.5, .5 as N0.5 and 007 as N7.
            case Kind::Number: s.append("N").append(host::termAsText(t)); break;
            case Kind::Boolean: s += t.boolean ? "B1" : "B0"; break;
            case Kind::File: s.append("F\"").append(t.text).append("\""); break;
            }
        }
    }
    return s;
}

}  // namespace

TEST(HostCalcParser, ReadsCalls) {
    // The names show that a run of inner spaces shrinks to one and that spaces before the
    // parenthesis are dropped. In texts a bare ¶ becomes a carriage return, \¶ stays a ¶, and an
    // escape the parser does not know, such as \n, keeps its backslash.
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"Orvitane_Version( \"long\" )", "Orvitane_Version|T\"long\""},
        {"Host_Registered()", "Host_Registered"},
        {"  Host_Registered (  )  ", "Host_Registered"},
        {"Orvitane_Set( \"fontSize\" ; \"PRN-0001\" ; 12 )", "Orvitane_Set|T\"fontSize\"|T\"PRN-0001\"|N12"},
        {"Orvitane Connect( \"x\" )", "Orvitane Connect|T\"x\""},
        {"Orvitane   Connect( \"x\" )", "Orvitane Connect|T\"x\""},
        {"F( -12 ; 3.50 ; .5 ; -.25 ; 007 )", "F|N-12|N3.5|N0.5|N-0.25|N7"},
        {"F( True ; false ; TRUE )", "F|B1|B0|B1"},
        {"F( \"a¶b\" ; \"say \\\"hi\\\"\" ; \"back\\\\slash\" ; \"\\¶\" )",
         "F|T\"a\rb\"|T\"say \"hi\"\"|T\"back\\slash\"|T\"¶\""},
        {"F( \"keep \\n\" )", "F|T\"keep \\n\""},
        {"F( \"a\" & Char( 13 ) & \"b\" & 1.5 & True )", "F|T\"a\"&T\"\r\"&T\"b\"&N1.5&B1"},
        {"F( Char(8364) ; Char( 128512 ) )", "F|T\"€\"|T\"😀\""},
        {"F( File( \"/tmp/a b.png\" ) )", "F|F\"/tmp/a b.png\""},
        {"F( \"ü ; ) & \" )", "F|T\"ü ; ) & \""},
        {"F( \"\" )\r\n", "F|T\"\""},
    };
    for (const auto& c : cases) {
        const ParsedLine p = host::parseCalcLine(c.line);
        // A line that is not read as a call ends the whole test here, with the parser's message,
        // as its picture would mean nothing.
        ASSERT_EQ(p.status, ParsedLine::Status::Call) << c.line << ": " << p.error;
        EXPECT_EQ(describe(p), c.expected) << c.line;
    }
}

TEST(HostCalcParser, SkipsBlankAndCommentLines) {
    // A lone carriage return counts as blank, which is what an empty line with a CRLF ending
    // leaves once it is split at the line feed.
    for (const char* line : {"", "   ", "\t", "// a comment", "  // Orvitane_Get( \"x\" )", "\r"})
        EXPECT_EQ(host::parseCalcLine(line).status, ParsedLine::Status::Empty) << line;
}

TEST(HostCalcParser, ReportsMalformedLinesWithTheirColumn) {
    // Columns count from 1. In the first case the name fills 1 to 12, the parenthesis is 13 and
    // the text ends at 17, so the missing end is reported at 18, one past the line. A bad Char or
    // File argument is reported at the argument, not at the function's name.
    const struct {
        const char* line;
        std::size_t column;
    } cases[] = {
        {"Orvitane_Get( \"x\"", 18},      // not closed
        {"Orvitane_Get( \"x )", 15},      // text not closed: at its quote
        {"Orvitane_Get( \"x\" ; )", 21},  // empty argument
        {"Orvitane_Get( ; \"x\" )", 15},
        {"Orvitane_Get \"x\"", 14},           // no parenthesis
        {"Orvitane_Get( \"x\" \"y\" )", 19},  // missing ;
        {"Orvitane_Get( \"x\" ) trailing", 21},
        {"Orvitane_Get( Length( \"x\" ) )", 15},  // nested calls
        {"Orvitane_Get( 1.2.3 )", 15},
        {"Orvitane_Get( - )", 15},
        {"Orvitane_Get( 12ab )", 15},
        {"F( Char( 55296 ) )", 10},  // a surrogate
        {"F( Char( 1114112 ) )", 10},
        {"F( Char( x ) )", 10},
        {"F( File( path ) )", 10},
        {"F( \"a\" & )", 10},
        {"( \"x\" )", 1},
        {"F( # )", 4},
        {"F( \"\xC3\" )", 5},          // not UTF-8
        {"F( \"\xED\xA0\x80\" )", 5},  // an encoded surrogate
    };
    for (const auto& c : cases) {
        const ParsedLine p = host::parseCalcLine(c.line);
        ASSERT_EQ(p.status, ParsedLine::Status::Error) << c.line;
        EXPECT_EQ(p.column, c.column) << c.line << ": " << p.error;
        EXPECT_FALSE(p.error.empty());
    }
}

TEST(HostCalcParser, CharZeroIsACharacter) {
    const ParsedLine p = host::parseCalcLine("F( \"a\" & Char( 0 ) & \"b\" )");
    ASSERT_EQ(p.status, ParsedLine::Status::Call);
    // The length 3 is needed: built from the literal alone, the expected string would stop at the
    // NUL and hold just "a".
    EXPECT_EQ(host::argumentAsText(p.call.arguments[0]), std::string("a\0b", 3));
}

// The conversions agree with iconv on text that mixes one- to four-byte forms.
TEST(HostCalcParser, Utf16ConversionMatchesIconv) {
    const std::string utf8 = "A\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80\r\xC2\xB6z";
    // Naming the byte order keeps iconv from putting a byte-order mark in front, which would be an
    // extra unit in the comparison.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    ASSERT_NE(cd, (iconv_t)-1);
    std::string in = utf8;
    char out[64];
    // iconv moves both pointers as it converts, so it works on a copy of the sample, and outPtr
    // afterwards marks the end of the output.
    char* inPtr = in.data();
    char* outPtr = out;
    size_t inLeft = in.size(), outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), (size_t)-1);
    iconv_close(cd);
    std::u16string expected;
    // Two bytes make a unit, low byte first: AC 20 gives 0x20AC, the euro sign. Without the
    // unsigned casts a byte such as AC could be sign-extended and spoil the high half.
    for (char* p = out; p < outPtr; p += 2)
        expected += char16_t(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));

    std::u16string units;
    ASSERT_TRUE(host::utf8ToUtf16(utf8, units));
    EXPECT_EQ(units, expected);
    EXPECT_EQ(host::utf16ToUtf8(units), utf8);
    EXPECT_EQ(host::utf16ToUtf8(u"a\xD800z"), "a\xEF\xBF\xBDz");  // unpaired surrogate
    // C0 80 is a two-byte spelling of U+0000, which UTF-8 allows only as a single zero byte.
    EXPECT_FALSE(host::utf8ToUtf16("\xC0\x80", units));           // overlong
}

TEST(HostCalcParser, BuildsHostValues) {
    char path[] = "/tmp/host_calc_parser_XXXXXX";
    // mkstemp writes the final name over the X's, so path has to be a writable array and is used
    // below as the real name.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "\x89PNG", 4), 4);
    close(fd);

    const std::string line = std::string("F( \"t¶x\" ; -2.5 ; True ; File( \"") + path + "\" ) ; \"n=\" & 7 )";
    const ParsedLine p = host::parseCalcLine(line);
    ASSERT_EQ(p.status, ParsedLine::Status::Call) << p.error;
    fmx::DataVect parameters;
    std::string problem;
    ASSERT_TRUE(host::buildParameters(p.call, parameters, problem)) << problem;
    ASSERT_EQ(parameters.Size(), 5u);
    EXPECT_EQ(parameters.At(0).GetNativeType(), fmx::Data::kDTText);
    EXPECT_EQ(parameters.At(0).GetAsText().units(), u"t\rx");
    EXPECT_EQ(parameters.At(1).GetNativeType(), fmx::Data::kDTNumber);
    EXPECT_EQ(parameters.At(1).GetAsNumber().AsFloat(), -2.5);
    EXPECT_EQ(parameters.At(2).GetNativeType(), fmx::Data::kDTBoolean);
    EXPECT_TRUE(parameters.At(2).GetAsBoolean());
    EXPECT_EQ(parameters.At(4).GetAsText().units(), u"n=7");

    const fmx::BinaryData& container = parameters.At(3).GetBinaryData();
    EXPECT_EQ(parameters.At(3).GetNativeType(), fmx::Data::kDTBinary);
    // A file argument becomes two streams, the file name first and the contents second; the
    // indexes 0 and 1 below rely on that order.
    ASSERT_EQ(container.GetCount(), 2);
    EXPECT_EQ(container.GetType(0).str(), "FNAM");
    EXPECT_EQ(container.GetType(1).str(), "FILE");
    fmx::Text name;
    container.GetFNAMData(name);
    // Drops the five characters of "/tmp/", since the container carries the bare file name.
    const std::string base = std::string(path).substr(5);
    EXPECT_EQ(host::utf16ToUtf8(name.units()), base);
    char bytes[4] = {};
    // The size is settled before four bytes are copied into a buffer of four.
    ASSERT_EQ(container.GetSize(1), 4u);
    ASSERT_EQ(container.GetData(1, 0, 4, bytes), 0);
    EXPECT_EQ(std::string(bytes, 4), "\x89PNG");

    // A container cannot be joined, and a missing file fails the call.
    for (const std::string& bad :
         {std::string("F( \"a\" & File( \"") + path + "\" ) )", std::string("F( File( \"") + path + ".missing\" ) )",
          std::string("F( File( \"/tmp\" ) )")}) {
        const ParsedLine q = host::parseCalcLine(bad);
        // These lines are well formed, so parsing accepts them; the refusal has to come from
        // building the values. The first names a file that exists, which leaves the join as the
        // reason.
        ASSERT_EQ(q.status, ParsedLine::Status::Call) << bad;
        fmx::DataVect none;
        // Cleared each round, so that a message left by the previous line cannot satisfy the check
        // below.
        problem.clear();
        EXPECT_FALSE(host::buildParameters(q.call, none, problem)) << bad;
        EXPECT_FALSE(problem.empty());
    }
    // The file is removed last because the first refused line above still needs it.
    std::remove(path);
}
