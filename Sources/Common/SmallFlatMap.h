#pragma once
// An ordered map for a handful of entries: the entries lie in key order in
// one array, held inside the map up to N entries and on the heap beyond. It
// answers as std::map does (unique keys, iteration in key order, emplace
// keeping an existing entry, at() throwing std::out_of_range), but building
// and dropping a map of up to N entries allocates nothing, and a lookup is a
// binary search over the array. Unlike std::map, inserting moves the entries
// after the new one, so an insertion invalidates iterators and references.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

template <typename Key, typename T, size_t N, typename Compare = std::less<Key>>
class SmallFlatMap {
public:
    using key_type = Key;
    using mapped_type = T;
    using value_type = std::pair<Key, T>;
    using size_type = size_t;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    static_assert(N > 0);
    // Entries are moved when one is inserted before them or the array grows;
    // moves that cannot throw keep the map whole whatever happens.
    static_assert(std::is_nothrow_move_constructible_v<value_type> && std::is_nothrow_move_assignable_v<value_type>);

    // Provided rather than defaulted, so that a value-initialised map does not
    // zero its entry array first.
    SmallFlatMap() noexcept {}
    SmallFlatMap(std::initializer_list<value_type> entries) {
        try {
            for (const value_type& entry : entries) emplace(entry);
        } catch (...) {
            release();
            throw;
        }
    }
    SmallFlatMap(const SmallFlatMap& other) {
        // The source is in order already: its entries are copied one after
        // another.
        reserve(other.size_);
        try {
            for (const value_type& entry : other) {
                std::construct_at(data() + size_, entry);
                ++size_;
            }
        } catch (...) {
            release();
            throw;
        }
    }
    SmallFlatMap(SmallFlatMap&& other) noexcept { take(std::move(other)); }
    SmallFlatMap& operator=(const SmallFlatMap& other) {
        if (this != &other) {
            SmallFlatMap copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    SmallFlatMap& operator=(SmallFlatMap&& other) noexcept {
        if (this != &other) {
            release();
            take(std::move(other));
        }
        return *this;
    }
    ~SmallFlatMap() { release(); }

    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size_; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size_; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    size_type size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    iterator find(const Key& key) {
        const iterator at = lowerBound(key);
        return at != end() && !less(key, at->first) ? at : end();
    }
    const_iterator find(const Key& key) const { return const_cast<SmallFlatMap*>(this)->find(key); }
    size_type count(const Key& key) const { return find(key) != end() ? 1 : 0; }
    bool contains(const Key& key) const { return find(key) != end(); }

    T& at(const Key& key) {
        const iterator found = find(key);
        if (found == end()) throw std::out_of_range("SmallFlatMap::at: no such key");
        return found->second;
    }
    const T& at(const Key& key) const { return const_cast<SmallFlatMap*>(this)->at(key); }

    T& operator[](const Key& key) {
        const iterator at = lowerBound(key);
        if (at != end() && !less(key, at->first)) return at->second;
        return insertAt(at, value_type(key, T()))->second;
    }

    // Inserts the entry made of args unless its key is present already.
    template <typename... Args>
    std::pair<iterator, bool> emplace(Args&&... args) {
        value_type entry(std::forward<Args>(args)...);
        const iterator at = lowerBound(entry.first);
        if (at != end() && !less(entry.first, at->first)) return {at, false};
        return {insertAt(at, std::move(entry)), true};
    }
    // Inserts key with the value made of args unless the key is present
    // already (then args are left alone). An entry that goes last, as keys
    // added in order do, is made in its place.
    template <typename K, typename... Args>
    std::pair<iterator, bool> try_emplace(K&& key, Args&&... args) {
        const iterator at = lowerBound(key);
        if (at != end() && !less(key, at->first)) return {at, false};
        if (at == end() && size_ < capacity()) {
            std::construct_at(end(), std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                              std::forward_as_tuple(std::forward<Args>(args)...));
            ++size_;
            return {end() - 1, true};
        }
        return {insertAt(at, value_type(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                                        std::forward_as_tuple(std::forward<Args>(args)...))),
                true};
    }
    std::pair<iterator, bool> insert(const value_type& entry) { return emplace(entry); }
    std::pair<iterator, bool> insert(value_type&& entry) { return emplace(std::move(entry)); }

    void clear() noexcept {
        std::destroy(begin(), end());
        size_ = 0;
    }

    friend bool operator==(const SmallFlatMap& a, const SmallFlatMap& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    value_type* inlineEntries() noexcept { return std::launder(reinterpret_cast<value_type*>(inline_)); }
    value_type* data() noexcept { return heap_ ? heap_ : inlineEntries(); }
    const value_type* data() const noexcept { return const_cast<SmallFlatMap*>(this)->data(); }
    size_type capacity() const noexcept { return heap_ ? heapCapacity_ : N; }

    bool less(const Key& a, const Key& b) const { return Compare()(a, b); }
    iterator lowerBound(const Key& key) {
        return std::lower_bound(begin(), end(), key,
                                [this](const value_type& entry, const Key& k) { return less(entry.first, k); });
    }

    // Room for at least count entries; only an empty map is given room.
    void reserve(size_type count) {
        if (count <= capacity()) return;
        heap_ = std::allocator<value_type>().allocate(count);
        heapCapacity_ = count;
    }

    // Puts entry before position at (an iterator of this map).
    iterator insertAt(iterator at, value_type&& entry) {
        const size_type index = static_cast<size_type>(at - begin());
        if (size_ == capacity()) {
            // A larger array: the only step that can fail, taken before any
            // entry moves.
            const size_type grown = capacity() * 2;
            value_type* const fresh = std::allocator<value_type>().allocate(grown);
            value_type* const old = data();
            std::uninitialized_move(old, old + index, fresh);
            std::construct_at(fresh + index, std::move(entry));
            std::uninitialized_move(old + index, old + size_, fresh + index + 1);
            std::destroy(old, old + size_);
            if (heap_) std::allocator<value_type>().deallocate(heap_, heapCapacity_);
            heap_ = fresh;
            heapCapacity_ = grown;
            ++size_;
            return heap_ + index;
        }
        value_type* const entries = data();
        if (index == size_) {
            std::construct_at(entries + size_, std::move(entry));
        } else {
            std::construct_at(entries + size_, std::move(entries[size_ - 1]));
            std::move_backward(entries + index, entries + size_ - 1, entries + size_);
            entries[index] = std::move(entry);
        }
        ++size_;
        return entries + index;
    }

    // Takes other's entries into this map, which holds none; other is left
    // empty.
    void take(SmallFlatMap&& other) noexcept {
        if (other.heap_) {
            heap_ = std::exchange(other.heap_, nullptr);
            heapCapacity_ = std::exchange(other.heapCapacity_, 0);
            size_ = std::exchange(other.size_, 0);
            return;
        }
        std::uninitialized_move(other.begin(), other.end(), inlineEntries());
        size_ = other.size_;
        other.clear();
    }

    // Drops every entry and the heap array.
    void release() noexcept {
        clear();
        if (heap_) std::allocator<value_type>().deallocate(heap_, heapCapacity_);
        heap_ = nullptr;
        heapCapacity_ = 0;
    }

    value_type* heap_ = nullptr;
    size_type heapCapacity_ = 0;
    size_type size_ = 0;
    alignas(value_type) std::byte inline_[N * sizeof(value_type)];
};
