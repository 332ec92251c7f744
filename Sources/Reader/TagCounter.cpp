/*
 * Tallies two tag lists in one hash table with linear probing. count() sizes and clears the table,
 * then add() finds or creates the entry of each tag, taking the new list first because that fixes
 * the order of the entries.
 */
#include "Sources/Reader/TagCounter.h"

#include <functional>
#include <string_view>

const std::vector<TagCounter::Entry>& TagCounter::count(const std::vector<QRFTag>& next,
                                                        const std::vector<QRFTag>& previous) {
    // At most half full: probes stay short.
    const std::size_t keys = next.size() + previous.size();
    // Ten tags need at least 20 slots and get 32. The capacity stays a power of two so that _mask
    // can wrap a slot number.
    std::size_t capacity = 16;
    while (capacity < 2 * keys) capacity *= 2;
    _slots.assign(capacity, 0);
    _mask = capacity - 1;
    _entries.clear();
    _hashes.clear();
    for (const QRFTag& tag : next) add(tag, true);
    for (const QRFTag& tag : previous) add(tag, false);
    return _entries;
}

void TagCounter::add(const QRFTag& tag, bool isNew) {
    const std::string_view id = tag.id();
    const std::size_t hash = std::hash<std::string_view>{}(id);
    // The probe ends because the table always keeps free slots.
    for (std::size_t slot = hash & _mask;; slot = (slot + 1) & _mask) {
        const std::uint32_t index = _slots[slot];
        if (index == 0) {
            _slots[slot] = static_cast<std::uint32_t>(_entries.size() + 1);
            _entries.push_back({&tag, isNew ? 1u : 0u, isNew ? 0u : 1u});
            _hashes.push_back(hash);
            return;
        }
        Entry& entry = _entries[index - 1];
        // Comparing the stored hash first avoids most byte comparisons; the ID comparison still
        // separates tags whose hashes collide.
        if (_hashes[index - 1] == hash && entry.first->id() == id) {
            ++(isNew ? entry.inNew : entry.inPrevious);
            return;
        }
    }
}
