// The library's stripe routines: the CRC, the split of plain track data,
// the length-prefixed layout, the payment-card parse and the default-key
// checks of encrypted blocks.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>

#include "Platform/CommonCrypto/CommonCrypto.h"
#include "Tavrix/Library/misc/TVCrypto.h"
#include "Tavrix/Library/misc/TVUNIGlobals.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Dictionary = std::map<std::string, std::string>;

constexpr std::uint8_t kTrack1 = 0xF1;
constexpr std::uint8_t kTrack2 = 0xF2;
constexpr std::uint8_t kTrack3 = 0xF3;
constexpr std::uint8_t kTrackJIS = 0xF5;

// The position of the last `marker` in `data`, if any.
std::optional<std::size_t> lastOf(std::span<const std::uint8_t> data, std::uint8_t marker) {
    for (std::size_t i = data.size(); i-- > 0;)
        if (data[i] == marker) return i;
    return std::nullopt;
}

// The bytes from `start` up to `end` as ASCII; empty when end lies before start.
std::optional<std::string> textBetween(std::span<const std::uint8_t> data, std::size_t start, std::size_t end) {
    if (end <= start) return std::string();
    return tvAsciiText(data.subspan(start, end - start));
}

std::size_t firstZeroOr(std::span<const std::uint8_t> data, std::size_t otherwise) {
    const auto it = std::find(data.begin(), data.end(), 0);
    return it == data.end() ? otherwise : static_cast<std::size_t>(it - data.begin());
}

std::uint16_t bigEndian16(std::span<const std::uint8_t> data, std::size_t at) {
    return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
}

std::string withoutBlanks(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// First letter of each word upper case, the others lower case.
std::string capitalised(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).toTitle(nullptr, icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

bool digitAt(const std::string& text, std::size_t at) {
    return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));
}

// Two digits YY: 1900 + YY above 79, else 2000 + YY.
std::string yearOf(const std::string& yy) {
    const int value = std::stoi(yy);
    return std::to_string(value > 79 ? 1900 + value : 2000 + value);
}

// Expiration date (YYMM) from `at`, then the service code and the
// discretionary data up to the track's end E.
void parseDateAndData(const std::string& track, std::size_t separator, std::size_t end, Dictionary& fields) {
    const std::size_t date = separator + 1;
    if (digitAt(track, date) && digitAt(track, date + 1)) {
        fields["expirationYear"] = yearOf(track.substr(date, 2));
        if (digitAt(track, date + 2) && digitAt(track, date + 3))
            fields["expirationMonth"] = std::to_string(std::stoi(track.substr(date + 2, 2)));
    }
    std::size_t q = separator + 5;
    if (q < track.size()) {
        if (digitAt(track, q) && q + 3 <= track.size()) fields["serviceCode"] = track.substr(q, 3);
        q = separator + 8;
    }
    if (q < track.size()) fields["discretionaryData"] = end > q ? track.substr(q, end - q) : "";
}

// The end of a track's text: its first "?", or its last character.
std::size_t trackEnd(const std::string& track) {
    const auto sentinel = track.find('?');
    return sentinel != std::string::npos ? sentinel : track.size() - 1;
}

bool parseTrack1(const std::string& t1, Dictionary& fields) {
    const std::size_t end = trackEnd(t1);
    const auto c1 = t1.find('^');
    if (c1 == std::string::npos) return false;
    const auto c2 = t1.find('^', c1 + 1);
    if (c2 == std::string::npos) return false;
    fields["accountNumber"] = c1 > 2 ? withoutBlanks(t1.substr(2, c1 - 2)) : "";
    const std::string name = trimmed(t1.substr(c1 + 1, c2 - c1 - 1));
    fields["cardholderName"] = name;
    const auto slash = name.find('/');
    if (name.size() > 2 && slash != std::string::npos) {
        fields["lastName"] = capitalised(name.substr(0, slash));
        fields["firstName"] = capitalised(name.substr(slash + 1));
    }
    parseDateAndData(t1, c2, end, fields);
    return true;
}

bool parseTrack2(const std::string& t2, Dictionary& fields) {
    const std::size_t end = trackEnd(t2);
    const auto c = t2.find('=');
    if (c == std::string::npos) return false;
    fields["accountNumber"] = c > 1 ? withoutBlanks(t2.substr(1, c - 1)) : "";
    parseDateAndData(t2, c, end, fields);
    return true;
}

}  // namespace

std::uint16_t TVUNIGlobals::crc16ccit(std::span<const std::uint8_t> data, std::uint16_t crc) {
    if (data.empty()) return 0;
    for (std::uint8_t byte : data) {
        crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

TVUNIGlobals::Tracks TVUNIGlobals::msSplitTracks(std::span<const std::uint8_t> data) {
    const std::size_t n = data.size();
    const auto p1 = lastOf(data, kTrack1), p2 = lastOf(data, kTrack2), p3 = lastOf(data, kTrack3);
    Tracks tracks;
    if (p1) tracks.track1 = textBetween(data, *p1 + 1, p2 ? *p2 : p3 ? *p3 : n);
    if (p2) tracks.track2 = textBetween(data, *p2 + 1, p3 ? *p3 : n);
    if (p3) tracks.track3 = textBetween(data, *p3 + 1, n);
    return tracks;
}

std::map<std::string, std::string> TVUNIGlobals::msExtractTracks(std::span<const std::uint8_t> data, bool reverse) {
    const std::size_t n = firstZeroOr(data, data.size());
    const auto b = data.first(n);
    Dictionary tracks;
    if (!data.empty() && data[0] == kTrackJIS && !(data.size() > 1 && data[1] == kTrackJIS)) {
        if (auto jis = textBetween(b, 1, n)) tracks["trackJIS"] = *jis;
        return tracks;
    }
    if (data.size() > 1 && data[1] == kTrackJIS) {
        if (auto jis = textBetween(b, 2, n)) tracks["trackJIS"] = *jis;
        return tracks;
    }
    if (!lastOf(b, kTrack1) && !lastOf(b, kTrack2)) return msExtractIDTECH(data);
    const Tracks split = msSplitTracks(b);
    if (split.track1) tracks[reverse ? "track3" : "track1"] = *split.track1;
    if (split.track2) tracks["track2"] = *split.track2;
    if (split.track3) tracks[reverse ? "track1" : "track3"] = *split.track3;
    return tracks;
}

std::map<std::string, std::string> TVUNIGlobals::msExtractIDTECH(std::span<const std::uint8_t> data) {
    Dictionary tracks;
    if (data.size() < 6 || (data[1] != 1 && data[1] != 3)) return tracks;
    std::size_t at = 6;
    const char* const keys[] = {"track1", "track2", "track3"};
    for (int i = 0; i < 3; ++i) {
        const std::size_t length = data[3 + static_cast<std::size_t>(i)];
        if (at + length > data.size()) break;
        if (length > 0) {
            if (auto text = tvAsciiText(data.subspan(at, length))) {
                if (text->back() != '?') text->pop_back();
                tracks[keys[i]] = *text;
            }
        }
        at += length;
    }
    return tracks;
}

std::optional<std::map<std::string, std::string>> TVUNIGlobals::msProcessFinancialCard(
    const std::optional<std::string>& track1, const std::optional<std::string>& track2) {
    // The tracks are read where they stand: no copy of card data is made.
    static const std::string kNoTrack;
    const std::string& t1 = track1 ? *track1 : kNoTrack;
    const std::string& t2 = track2 ? *track2 : kNoTrack;
    if (t1.size() > 1 && !(t1[0] == '%' && (t1[1] == 'B' || t1[1] == '*'))) return std::nullopt;
    if (t2.size() > 1 && t2[0] != ';') return std::nullopt;
    if (t1.empty() && t2.empty()) return std::nullopt;
    Dictionary fields;
    auto refused = [](Dictionary& parsed) {
        for (auto& [key, value] : parsed) CommonCrypto::wipe(value);
        return std::nullopt;
    };
    if (!t1.empty() && !parseTrack1(t1, fields)) return refused(fields);
    if (!t2.empty()) {
        Dictionary fromTrack2;
        if (!parseTrack2(t2, fromTrack2)) {
            refused(fromTrack2);
            return refused(fields);
        }
        // A value of track 1 that track 2 replaces is wiped, not just freed.
        for (auto& [key, value] : fromTrack2) {
            std::string& field = fields[key];
            CommonCrypto::wipe(field);
            field.swap(value);
        }
    }
    return fields;
}

std::optional<std::vector<std::uint8_t>> TVUNIGlobals::msDecryptDefaultKeyAES(std::span<const std::uint8_t> block,
                                                                              std::span<const std::uint8_t> key) {
    auto plain = TVCrypto::aesCbcDecrypt(key, block);
    if (!plain) return std::nullopt;
    const Bytes& d = *plain;
    std::optional<Bytes> tracks;
    for (std::size_t i = 21; i + 2 < d.size(); ++i) {
        if (d[i] != 0) continue;
        if (crc16ccit(std::span<const std::uint8_t>(d.data(), i + 1), 0) != bigEndian16(d, i + 1)) continue;
        tracks = Bytes(d.begin() + 20, d.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    CommonCrypto::wipe(*plain);
    return tracks;
}

std::optional<std::vector<std::uint8_t>> TVUNIGlobals::msDecryptDefaultKeyTripleDES(std::span<const std::uint8_t> block,
                                                                                    std::span<const std::uint8_t> key) {
    auto plain = TVCrypto::tripleDesCbcDecrypt(key, block);
    if (!plain) return std::nullopt;
    const Bytes& d = *plain;
    std::optional<Bytes> tracks;
    if (d.size() >= 10) {
        const std::size_t length = bigEndian16(d, 8);
        if (d.size() >= length + 12 &&
            crc16ccit(std::span<const std::uint8_t>(d.data(), length + 10), 0xFFFF) == bigEndian16(d, length + 10))
            tracks = Bytes(d.begin() + 10, d.begin() + static_cast<std::ptrdiff_t>(length + 10));
    }
    CommonCrypto::wipe(*plain);
    return tracks;
}
