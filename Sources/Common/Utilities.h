#pragma once
// Stateless helpers shared by the command layer and the devices: JSON
// payloads, text to boolean, regular-expression groups, list helpers.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "Sources/Common/Value.h"

// A dictionary of texts; std::map yields equal dictionaries in equal order.
using PayloadDictionary = std::map<std::string, std::string>;
using PayloadItem = std::vector<PayloadDictionary>;
using Payload = std::vector<PayloadItem>;

// Pretty-printed UTF-8 JSON of a payload (an array of arrays of objects);
// the empty text when it cannot be written.
std::string createJSONFromPayload(const Payload& payload);
std::string createJSONFromItem(const PayloadItem& item);
// Every "data" value cut before its first NUL; a missing "data" becomes "".
PayloadItem removeZeroBytes(const PayloadItem& dictionary);
// Whether the item's JSON, blanks removed, occurs in the payload's JSON,
// blanks removed.
bool dictionaryArrayContainsDictionary(const Payload& dictionary_array, const PayloadItem& item);

// The items a read collects, with the text each one is compared by (its
// JSON, blanks removed) kept beside it, so that the "Unique" test of a new
// item costs one writing of that item instead of one of the whole payload.
// contains() answers exactly as dictionaryArrayContainsDictionary over the
// items held.
class CollectedItems {
public:
    const Payload& payload() const { return payload_; }
    std::size_t size() const { return payload_.size(); }
    bool empty() const { return payload_.empty(); }
    bool contains(const PayloadItem& item) const;
    void append(PayloadItem item);
    // Appends the item unless it is held already; answers whether it did.
    bool appendUnique(PayloadItem item);
    void clear();
    CollectedItems& operator=(Payload payload);

private:
    void remember(const std::string& text);

    Payload payload_;
    std::unordered_set<std::string> texts_;  // each compared text once
    bool bracketsHeld_ = false;              // some compared text holds "[]"
};

// The bytes as text when they are well-formed UTF-8 (zero bytes included).
std::optional<std::string> utf8Text(std::span<const std::uint8_t> bytes);
// "true", "yes", "1", "on" / "false", "no", "0", "off", in any letter case.
std::optional<bool> toBool(const std::string& text);
// The non-empty capture groups of the first match of pattern in subject.
// Patterns come from scripts: matching runs with a time limit, and a pattern
// that does not compile or runs out of time gives the empty list. With a
// budget, the match also gives up once it has run that long in real time
// (checked every few hundred microseconds of matching).
std::vector<std::string> capturedGroups(const std::string& subject, const std::string& pattern,
                                        std::optional<std::chrono::microseconds> budget = std::nullopt);

template <typename T>
std::vector<T> filterDuplicates(const std::vector<T>& list,
                                const std::function<bool(const T&, const T&)>& includeElement) {
    std::vector<T> kept;
    for (const T& candidate : list) {
        bool duplicate = false;
        for (const T& k : kept)
            if (includeElement(candidate, k)) duplicate = true;
        if (!duplicate) kept.push_back(candidate);
    }
    return kept;
}

// Removes the first element equal to object (identity for pointers).
template <typename T>
void removeObject(std::vector<T>& list, const T& object) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == object) {
            list.erase(it);
            return;
        }
}

bool parameterIsStringOrImage(const std::optional<ConvertedValue>& parameter);
template <typename T>
void dprint(const T&) {}
