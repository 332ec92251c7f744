/*
 * Parses a line such as `Name ( "a" & 1 ; True )` into a call with arguments made of terms, turns
 * terms back into text, and converts between UTF-8 and UTF-16. parseCalcLine() checks the whole
 * line as UTF-8, skips blanks and hands the rest to Parser, a recursive descent parser with a
 * single cursor. Its parse methods move the cursor and return nothing on success, or a Failure
 * that callers pass straight up; parseCalcLine() turns the position into a column. decodeUtf8()
 * and appendUtf8() serve both the parser side and the converters.
 */
#include "Simulator/Host/CalcParser.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

namespace host {
namespace {

constexpr std::string_view kPilcrow = "\xC2\xB6";  // ¶ in UTF-8

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }

// Folds ASCII letters only and does not depend on the locale; other bytes must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Decodes one UTF-8 sequence at s[i]; answers its length, or 0 when the
// bytes there are not a well-formed sequence.
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
    // The caller ensures that i is inside the string. `cp` may already be overwritten when the
    // result is 0, so it counts only after success.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len;
    // Smallest code point that needs this length. It exposes overlong forms: C0 80 decodes to 0,
    // which is below 0x80, and is refused at the end.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // The sequence is cut off by the end of the text.
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Does no checking: callers pass code points up to 0x10FFFF that are not surrogates. For example,
// U+00B6 takes the two-byte branch and becomes C2 B6.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

struct Failure {
    std::string message;
    std::size_t position;
};

// Reads one call from a view, so the text must outlive the parser. pos_ only starts at 0 and is
// not reset, so each line needs its own parser.
class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    std::optional<Failure> parseCall(CalcCall& call) {
        if (auto f = parseName(call.name)) return f;
        skipBlanks();
        if (!consume('(')) return fail("expected \"(\" after the name");
        skipBlanks();
        // An immediate ")" is a call without arguments. Once past this point every argument needs
        // a value, so "F(1;)" fails with "expected a value".
        if (!consume(')')) {
            for (;;) {
                CalcArgument argument;
                if (auto f = parseArgument(argument)) return f;
                call.arguments.push_back(std::move(argument));
                skipBlanks();
                if (consume(';')) continue;
                if (consume(')')) break;
                return fail(atEnd() ? "the call is not closed with \")\"" : "expected \";\" or \")\"");
            }
        }
        skipBlanks();
        // Only blanks may follow the closing parenthesis; a comment after the call is an error
        // too.
        if (!atEnd()) return fail("unexpected text after the call");
        return std::nullopt;
    }

private:
    std::optional<Failure> parseName(std::string& name) {
        if (atEnd() || !isIdentStart(peek())) return fail("expected a function or script step name");
        // Names may have several words, joined by one space however many blanks separate them.
        // Each word must start with a letter or underscore, so "Go 2 (" ends the name at "Go" and
        // then fails for want of "(".
        for (;;) {
            while (!atEnd() && isIdentChar(peek())) name += s_[pos_++];
            const std::size_t afterWord = pos_;
            skipBlanks();
            if (!atEnd() && isIdentStart(peek()) && pos_ > afterWord) {
                name += ' ';
                continue;
            }
            // Steps back over the blanks, leaving the cursor right behind the last word.
            pos_ = afterWord;
            return std::nullopt;
        }
    }

    std::optional<Failure> parseArgument(CalcArgument& argument) {
        // Collects terms joined by "&". At least one is required, and so is one after each "&".
        for (;;) {
            skipBlanks();
            CalcTerm term;
            if (auto f = parseTerm(term)) return f;
            argument.terms.push_back(std::move(term));
            skipBlanks();
            if (!consume('&')) return std::nullopt;
        }
    }

    std::optional<Failure> parseTerm(CalcTerm& term) {
        if (atEnd()) return fail("expected a value");
        // The first character alone decides the kind of term, so no branch has to back up and try
        // another.
        const char c = peek();
        if (c == '"') {
            term.kind = CalcTerm::Kind::Text;
            return parseText(term.text);
        }
        if (c == '-' || c == '.' || isDigit(c)) return parseNumber(term);
        if (isIdentStart(c)) return parseWord(term);
        if (c == ';' || c == ')' || c == '&') return fail("expected a value");
        return fail("unexpected character");
    }

    std::optional<Failure> parseText(std::string& out) {
        // Remembered so that an unclosed text is reported at its opening quote, not at the end of
        // the line.
        const std::size_t start = pos_;
        ++pos_;  // opening quote
        while (!atEnd()) {
            const char c = s_[pos_];
            if (c == '"') {
                ++pos_;
                return std::nullopt;
            }
            // A backslash acts as an escape only before a quote, a backslash or a pilcrow. Before
            // anything else it is ordinary text and is kept.
            if (c == '\\' && pos_ + 1 < s_.size()) {
                const char n = s_[pos_ + 1];
                if (n == '"' || n == '\\') {
                    out += n;
                    pos_ += 2;
                    continue;
                }
                if (s_.substr(pos_ + 1, kPilcrow.size()) == kPilcrow) {
                    out += kPilcrow;
                    pos_ += 1 + kPilcrow.size();
                    continue;
                }
            }
            // A bare pilcrow stands for a line break and becomes CR; the escaped one above stays a
            // pilcrow.
            if (s_.substr(pos_, kPilcrow.size()) == kPilcrow) {
                out += '\r';
                pos_ += kPilcrow.size();
                continue;
            }
            // Copying byte by byte keeps longer UTF-8 sequences whole, as the line was validated
            // beforehand.
            out += c;
            ++pos_;
        }
        return Failure{"the text is not closed with a quote", start};
    }

    std::optional<Failure> parseNumber(CalcTerm& term) {
        const std::size_t start = pos_;
        if (peek() == '-') ++pos_;
        std::size_t digits = 0;
        while (!atEnd() && isDigit(peek())) {
            ++pos_;
            ++digits;
        }
        if (!atEnd() && peek() == '.') {
            ++pos_;
            while (!atEnd() && isDigit(peek())) {
                ++pos_;
                ++digits;
            }
        }
        // Digits on both sides of the point are counted together, so "5." and ".5" pass while "-"
        // and "-." fail.
        if (digits == 0) return Failure{"malformed number", start};
        // Refuses numbers that run into other characters, such as "12abc", "1e5" or "1.2.3",
        // instead of ending the number early.
        if (!atEnd() && (isIdentChar(peek()) || peek() == '.')) return Failure{"malformed number", start};
        term.kind = CalcTerm::Kind::Number;
        term.text = std::string(s_.substr(start, pos_ - start));
        // from_chars reads neither a leading "." nor "-." : give it a zero.
        std::string literal = term.text;
        const std::size_t dot = literal.find('.');
        // Inserts before the point: ".5" becomes "0.5" and "-.5" becomes "-0.5". term.text keeps
        // the form that was typed.
        if (dot == 0 || (dot == 1 && literal[0] == '-')) literal.insert(literal.begin() + dot, '0');
        const auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), term.number);
        if (ec != std::errc() || end != literal.data() + literal.size() || !std::isfinite(term.number))
            return Failure{"number out of range", start};
        return std::nullopt;
    }

    std::optional<Failure> parseWord(CalcTerm& term) {
        const std::size_t start = pos_;
        while (!atEnd() && isIdentChar(peek())) ++pos_;
        const std::string_view word = s_.substr(start, pos_ - start);
        if (equalsIgnoringCase(word, "True") || equalsIgnoringCase(word, "False")) {
            term.kind = CalcTerm::Kind::Boolean;
            term.boolean = equalsIgnoringCase(word, "True");
            return std::nullopt;
        }
        const bool isChar = equalsIgnoringCase(word, "Char");
        const bool isFile = equalsIgnoringCase(word, "File");
        // Only Char and File may appear as calls inside an argument.
        if (!isChar && !isFile)
            return Failure{"unknown value \"" + std::string(word) + "\" (calls do not nest)", start};
        skipBlanks();
        if (!consume('(')) return fail("expected \"(\"");
        skipBlanks();
        if (isChar) {
            if (auto f = parseCharCode(term)) return f;
        } else {
            // File takes a single quoted text; terms joined with "&" are not accepted here.
            if (atEnd() || peek() != '"') return fail("File( ... ) takes a path in quotes");
            term.kind = CalcTerm::Kind::File;
            if (auto f = parseText(term.text)) return f;
        }
        skipBlanks();
        if (!consume(')')) return fail("expected \")\"");
        return std::nullopt;
    }

    std::optional<Failure> parseCharCode(CalcTerm& term) {
        const std::size_t start = pos_;
        unsigned long code = 0;
        while (!atEnd() && isDigit(peek())) {
            code = code * 10 + static_cast<unsigned long>(peek() - '0');
            // Checked after each digit, so the value is at most 1114111 before the next
            // multiplication and cannot overflow, however many digits follow.
            if (code > 0x10FFFF) return Failure{"Char( n ) needs a code point up to 1114111", start};
            ++pos_;
        }
        if (pos_ == start) return Failure{"Char( n ) needs a whole number", start};
        if (code >= 0xD800 && code <= 0xDFFF) return Failure{"Char( n ) cannot make a surrogate", start};
        // The result is an ordinary text term: Char(13) equals a text holding one CR, and nothing
        // records that Char was used.
        term.kind = CalcTerm::Kind::Text;
        appendUtf8(term.text, static_cast<char32_t>(code));
        return std::nullopt;
    }

    Failure fail(std::string message) const { return Failure{std::move(message), pos_}; }
    bool atEnd() const { return pos_ >= s_.size(); }
    // Needs a character at the cursor, so callers test atEnd() first.
    char peek() const { return s_[pos_]; }
    bool consume(char c) {
        if (atEnd() || peek() != c) return false;
        ++pos_;
        return true;
    }
    void skipBlanks() {
        while (!atEnd() && isBlank(peek())) ++pos_;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

}  // namespace

ParsedLine parseCalcLine(std::string_view line) {
    ParsedLine parsed;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);

    // Validating everything first means that bad bytes are reported even in a comment line, and
    // that the parser can work on single bytes.
    for (std::size_t i = 0; i < line.size();) {
        char32_t cp;
        const std::size_t n = decodeUtf8(line, i, cp);
        if (n == 0) {
            parsed.status = ParsedLine::Status::Error;
            parsed.error = "the line is not valid UTF-8";
            parsed.column = i + 1;
            return parsed;
        }
        i += n;
    }

    std::size_t first = 0;
    while (first < line.size() && isBlank(line[first])) ++first;
    const std::string_view rest = line.substr(first);
    // Returns with the status a new ParsedLine starts with, and without a call.
    if (rest.empty() || rest.starts_with("//")) return parsed;

    Parser parser(rest);
    if (auto failure = parser.parseCall(parsed.call)) {
        parsed.status = ParsedLine::Status::Error;
        parsed.error = std::move(failure->message);
        // Columns count bytes from 1 and include the skipped blanks. For "  F(1" the parser fails
        // at position 3 of "F(1", which gives 2 + 3 + 1 = 6.
        parsed.column = first + failure->position + 1;
        // Removes the name and arguments read before the failure, so that an error carries no
        // partial call.
        parsed.call = {};
        return parsed;
    }
    parsed.status = ParsedLine::Status::Call;
    return parsed;
}

std::string termAsText(const CalcTerm& term) {
    switch (term.kind) {
    case CalcTerm::Kind::Text: return term.text;
    case CalcTerm::Kind::Boolean: return term.boolean ? "1" : "0";
    // A file term has no text form, so it adds nothing when an argument is joined.
    case CalcTerm::Kind::File: return {};
    case CalcTerm::Kind::Number: {
        // Also catches negative zero, which would otherwise print as "-0".
        if (term.number == 0) return "0";
        // Fixed notation writes out all digits without an exponent, and the largest double has 309
        // of them before the point.
        char buffer[400];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, term.number, std::chars_format::fixed);
        if (ec != std::errc()) return term.text;
        return std::string(buffer, end);
    }
    }
    return {};
}

// Joins the terms without a separator: "a" & 1 & True gives "a11".
std::string argumentAsText(const CalcArgument& argument) {
    std::string text;
    for (const auto& term : argument.terms) text += termAsText(term);
    return text;
}

// On malformed input it returns false and leaves in `out` what was converted before the bad
// sequence.
bool utf8ToUtf16(std::string_view utf8, std::u16string& out) {
    out.clear();
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp;
        const std::size_t n = decodeUtf8(utf8, i, cp);
        if (n == 0) return false;
        i += n;
        // Beyond 16 bits a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, whose upper
        // part 0x3D gives D83D and whose lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return true;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            // Reverses the split in utf8ToUtf16(); the extra increment steps over the second half
            // of the pair.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner becomes U+FFFD, so this direction has no failure
            // result and appendUtf8() gets no surrogates from here.
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
    return out;
}

}  // namespace host
