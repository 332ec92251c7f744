#pragma once
// The calculation syntax orvitane-host evaluates, one call a line:
//
//   Name( argument ; argument ... )      Name may hold single blanks, so a
//                                        script step reads "Orvitane Connect( "x" )"
//   argument := term ( & term )*
//   term     := "text"                   ¶ is a carriage return, \" a quote,
//                                        \\ a backslash, \¶ a literal ¶
//             | number                   -12, 3.5, .5
//             | True | False             any letter case
//             | Char( n )                the character with code point n
//             | File( "path" )           a container with the file's bytes and name
//
// Blank lines and lines starting with // are skipped. The parser only reads
// text; files named by File( ... ) are read when the call is evaluated.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct CalcTerm {
    enum class Kind { Text, Number, Boolean, File };
    Kind kind = Kind::Text;
    std::string text;      // Text: UTF-8 (may hold NUL); Number: the literal; File: the path
    double number = 0;     // Number
    bool boolean = false;  // Boolean
};

// One argument: its terms, joined with & when there is more than one.
struct CalcArgument {
    std::vector<CalcTerm> terms;

    // A single term keeps its own type; a joined argument is a text.
    bool isJoined() const { return terms.size() > 1; }
};

struct CalcCall {
    std::string name;
    std::vector<CalcArgument> arguments;
};

struct ParsedLine {
    enum class Status { Empty, Call, Error };
    Status status = Status::Empty;
    CalcCall call;           // Call
    std::string error;       // Error: what is wrong
    std::size_t column = 0;  // Error: 1-based byte column where it was found
};

ParsedLine parseCalcLine(std::string_view line);

// The text form of a term when it is joined to others with &: a number as
// the host writes it (shortest form, no trailing zeros), True as "1", False
// as "0". A file term has no text form.
std::string termAsText(const CalcTerm& term);

// The text of a joined argument (no term may be a file).
std::string argumentAsText(const CalcArgument& argument);

// UTF-8 to UTF-16 and back. decode answers false for text that is not
// well-formed UTF-8; encode writes U+FFFD for unpaired surrogates.
bool utf8ToUtf16(std::string_view utf8, std::u16string& out);
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace host
