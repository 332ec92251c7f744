// What the reader device does with each inventory: attached and recent
// tags, the tag-attached and tag-detached script events, and reads.
#include <algorithm>
#include <chrono>

#include "Sources/Common/PluginErrors.h"
#include "Sources/Common/ScriptStarter.h"
#include "Sources/Common/Utilities.h"
#include "Sources/Reader/QRFMini.h"
#include "Sources/Reader/TagHelper.h"

// The anchor is taken on the first call, so a later change of the system clock does not shift tag
// ages. If that call saw wall time 1000.0 s at Dispatch time 20 s, a call at Dispatch time 23.5 s
// returns 1003.5.
double QRFMini::nowSince1970() {
    // The wall clock read once, then moved on by the Dispatch clock.
    static const auto anchor = [] {
        return std::make_pair(std::chrono::system_clock::now(), Dispatch::Clock::now());
    }();
    const auto elapsed = Dispatch::Clock::now() - anchor.second;
    const auto wall =
        anchor.first.time_since_epoch() + std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed);
    return std::chrono::duration<double>(wall).count();
}

void QRFMini::getAttachedTags(const std::vector<TagRecord>& records, double now, std::vector<QRFTag>& tags) {
    // Clearing keeps the vector's capacity, so the storage swapped in by inventoryReceived is
    // filled again without allocating unless the field has grown.
    tags.clear();
    tags.reserve(records.size());
    for (const TagRecord& record : records) tags.emplace_back(record.idBytes, TagHelper::idLengthOf(record), now);
}

void QRFMini::inventoryReceived(int status, const std::vector<TagRecord>& records) {
    // Script calls are collected under the lock and scheduled after it is released: the mutex is
    // not recursive, so a script run at once that came back to this device would deadlock.
    std::vector<ScriptCall> calls;
    {
        std::lock_guard state(_state_lock);
        // A failed answer also ends the outstanding request, so the next tick asks again instead
        // of counting towards the watchdog.
        _is_reading = false;
        _read_calls = 0;
        // An answer with a failure status leaves the attached tags as they
        // were, so there is nothing to compare.
        if (status == 0) {
            // The previous list moves aside; its storage takes the next one after.
            std::swap(_attached_tags, _previous_tags);
            getAttachedTags(records, nowSince1970(), _attached_tags);
            callSetScriptEventIfNeccessary(_previous_tags, calls);
            truncateRecentTagsIfNeccessary();
        }
    }
    schedule(calls);
}

void QRFMini::callSetScriptEventIfNeccessary(const std::vector<QRFTag>& last_tags, std::vector<ScriptCall>& calls) {
    // Counting by tag keeps one poll linear in the number of tags; the
    // entries come in the order of first occurrence in the new list followed
    // by the previous one.
    const bool attachScript = _on_tag_attached_script_name && _on_tag_attached_file_name;
    const bool detachScript = _on_tag_deattached_script_name && _on_tag_deattached_file_name;
    // With duplicates reported, a tag seen three times now and once before counts as two arrivals
    // (i = 1, 2). Without them both counts are cut to 1, so only a tag's first appearance or full
    // disappearance is an event.
    for (const TagCounter::Entry& entry : _tag_counter.count(_attached_tags, last_tags)) {
        std::size_t n = entry.inNew;
        std::size_t p = entry.inPrevious;
        if (!_report_duplicates) {
            n = std::min<std::size_t>(n, 1);
            p = std::min<std::size_t>(p, 1);
        }
        for (std::size_t i = p; i < n; ++i) {
            // Arrivals are remembered even when no attach script is set; _last_read changes here
            // only when one is.
            _recent_tags.push_back(*entry.first);
            if (attachScript) {
                _last_read = eventPayload(*entry.first);
                calls.push_back({*_on_tag_attached_script_name, *_on_tag_attached_file_name, _last_read});
            }
        }
        // A departure leaves the recent tags and _last_read alone. A tag that goes from two
        // sightings to none makes two calls, or one when duplicates are not reported.
        if (detachScript)
            for (std::size_t i = n; i < p; ++i)
                calls.push_back(
                    {*_on_tag_deattached_script_name, *_on_tag_deattached_file_name, eventPayload(*entry.first)});
    }
}

// Arrivals are appended at the back, so dropping from the front loses the oldest first.
void QRFMini::truncateRecentTagsIfNeccessary() {
    while (_recent_tags.size() > _max_tags) _recent_tags.pop_front();
}

// All tags share one payload item; an empty list still yields a payload holding one empty item.
std::string QRFMini::readPayload(const std::vector<const QRFTag*>& tags) {
    PayloadItem item;
    item.reserve(tags.size());
    for (const QRFTag* tag : tags) item.push_back({{"type", kTagType}, {"data", tag->tag()}});
    Payload payload;
    payload.push_back(std::move(item));
    return createJSONFromPayload(payload);
}

std::string QRFMini::eventPayload(const QRFTag& tag) const {
    PayloadItem item;
    item.push_back({{"deviceName", _name}, {"type", kTagType}, {"data", tag.tag()}});
    Payload payload;
    payload.push_back(std::move(item));
    return createJSONFromPayload(payload);
}

// Must be called without the state lock.
void QRFMini::schedule(const std::vector<ScriptCall>& calls) {
    for (const ScriptCall& call : calls)
        ScriptStarter::installed().scheduleScript(call.script_name, call.file_name, call.param, 0);
}

// Answers from the tags of the last successful inventory and sends nothing to the reader; the poll
// keeps that list current.
Result QRFMini::read(ReadMode read_mode, ReadType read_type) {
    if (read_type != ReadType::None) return PluginErrorsTable::Value(PluginErrors::kWrongParameters);
    std::lock_guard state(_state_lock);
    std::vector<const QRFTag*> reported;
    switch (read_mode) {
    case ReadMode::Single:
        if (!_attached_tags.empty()) reported.push_back(&_attached_tags.front());
        break;
    case ReadMode::Multiple:
        for (const QRFTag& tag : _attached_tags) reported.push_back(&tag);
        break;
    case ReadMode::Unique:
        // The entries point into _attached_tags, and the counter is shared with the inventory
        // handling, so the lock must be held until the payload is built.
        for (const TagCounter::Entry& entry : _tag_counter.count(_attached_tags, {})) reported.push_back(entry.first);
        break;
    // Returns the text left by the latest read or attach event, without replacing it.
    case ReadMode::Last: return {0, _last_read};
    case ReadMode::None:
    case ReadMode::Write: return PluginErrorsTable::Value(PluginErrors::kInvalidReadMode);
    }
    _last_read = readPayload(reported);
    return {0, _last_read};
}

Result QRFMini::getRecentTags(const Number& seconds) {
    const double since = nowSince1970() - seconds.value;
    std::lock_guard state(_state_lock);
    std::string list;
    bool first = true;
    for (const QRFTag& tag : _recent_tags) {
        // The bound is exclusive: at 1003.5 with 3 seconds asked, a tag stamped 1000.5 is left out
        // and one stamped 1001.0 is listed.
        if (!(tag.timestamp() > since)) continue;
        // A flag decides on the separator because a tag with an empty ID adds no text, so an empty
        // list string would not prove that this is the first tag.
        if (!first) list += "\r";
        list += tag.tag();
        first = false;
    }
    return {0, list};
}

std::vector<QRFTag> QRFMini::attachedTags() const {
    std::lock_guard state(_state_lock);
    return _attached_tags;
}

std::vector<QRFTag> QRFMini::recentTags() const {
    std::lock_guard state(_state_lock);
    return {_recent_tags.begin(), _recent_tags.end()};
}

std::string QRFMini::lastRead() const {
    std::lock_guard state(_state_lock);
    return _last_read;
}
