#include "Quorvel/ParsedTagList.h"

#include <utility>

void TagArrayAdd(ParsedTagList& list, ParsedTag tag) { list.tags.push_back(std::move(tag)); }

ParsedTag TagArrayRem(ParsedTagList& list) {
    ParsedTag out;
    if (list.tags.empty()) return out;
    ParsedTag& head = list.tags.front();
    out.idLength = head.idLength;
    out.tagType = head.tagType;
    out.idBytes = std::move(head.idBytes);
    out.logicalSource = std::move(head.logicalSource);
    out.readPoint = std::move(head.readPoint);
    list.tags.pop_front();
    return out;
}
