#pragma once
// Counts how often each tag stands in a new and in a previous inventory.
// An open-addressing table over the tags' ID bytes, kept between counts, so
// that a count costs two passes over the lists and, once the table has grown
// to the field's size, no allocation.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Sources/Reader/QRFTag.h"

class TagCounter {
public:
    struct Entry {
        const QRFTag* first;  // its first occurrence: in the new list, else in the previous one
        std::size_t inNew;
        std::size_t inPrevious;
    };

    // Counts the tags of `next`, then those of `previous`. One entry per
    // distinct tag, in the order of first occurrence; valid until the next
    // count and while both lists stay as they are.
    const std::vector<Entry>& count(const std::vector<QRFTag>& next, const std::vector<QRFTag>& previous);

private:
    void add(const QRFTag& tag, bool isNew);

    std::vector<std::uint32_t> _slots;  // entry index + 1; 0 for a free slot
    std::size_t _mask = 0;
    std::vector<Entry> _entries;
    std::vector<std::size_t> _hashes;  // of each entry's ID
};
