#pragma once
// Tags collected by the inventory parse, first in first out.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct ParsedTag {
    std::int32_t idLength = 0;
    std::int32_t tagType = 0;
    std::vector<std::uint8_t> idBytes;
    std::string logicalSource;  // at most 30 bytes
    std::string readPoint;      // at most 5 bytes
    std::uint64_t timestamp = 0;
};

struct ParsedTagList {
    std::deque<ParsedTag> tags;
    std::size_t count() const { return tags.size(); }
};

// Appends the tag at the tail.
void TagArrayAdd(ParsedTagList& list, ParsedTag tag);
// Removes the head tag and answers it without its timestamp; an empty list
// answers a tag whose idLength is 0.
ParsedTag TagArrayRem(ParsedTagList& list);
