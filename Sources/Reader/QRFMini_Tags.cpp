// What the reader device does with each inventory: attached and recent
// tags, the tag-attached and tag-detached script events, and reads.
#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "Sources/Commands/PluginErrors.h"
#include "Sources/Commands/Utilities.h"
#include "Sources/Frame/FMScriptsUtilities.h"
#include "Sources/Reader/QRFMini.h"
#include "Sources/Reader/TagHelper.h"

namespace {

// How often one tag text stands in the new and in the previous inventory,
// and where it first appears (the new list first, then the previous one).
struct TagCount {
    const QRFTag* first = nullptr;
    std::size_t inNew = 0;
    std::size_t inPrevious = 0;
};

}  // namespace

double QRFMini::nowSince1970() {
    // The wall clock read once, then moved on by the Dispatch clock.
    static const auto anchor = [] {
        return std::make_pair(std::chrono::system_clock::now(), Dispatch::Clock::now());
    }();
    const auto elapsed = Dispatch::Clock::now() - anchor.second;
    const auto wall = anchor.first.time_since_epoch() + std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed);
    return std::chrono::duration<double>(wall).count();
}

std::vector<QRFTag> QRFMini::getAttachedTags(const std::vector<TagRecord>& records, int count, double now) {
    std::vector<QRFTag> tags;
    if (count <= 0) return tags;
    const std::size_t n = std::min(records.size(), static_cast<std::size_t>(count));
    tags.reserve(n);
    for (std::size_t i = 0; i < n; ++i) tags.emplace_back(TagHelper::getStringFromTag(records[i]), now);
    return tags;
}

void QRFMini::inventoryReceived(int status, const std::vector<TagRecord>& records) {
    std::vector<ScriptCall> calls;
    {
        std::lock_guard state(_state_lock);
        _is_reading = false;
        _read_calls = 0;
        // An answer with a failure status leaves the attached tags as they
        // were, so there is nothing to compare.
        if (status == 0) {
            std::vector<QRFTag> previous = std::move(_attached_tags);
            _attached_tags = getAttachedTags(records, static_cast<int>(records.size()), nowSince1970());
            callSetScriptEventIfNeccessary(previous, calls);
            truncateRecentTagsIfNeccessary();
        }
    }
    schedule(calls);
}

void QRFMini::callSetScriptEventIfNeccessary(const std::vector<QRFTag>& last_tags, std::vector<ScriptCall>& calls) {
    // Counting by tag text keeps one poll linear in the number of tags; the
    // order of `order` is the first occurrence in the new list followed by
    // the previous one.
    std::unordered_map<std::string, TagCount> counts;
    std::vector<TagCount*> order;
    counts.reserve(_attached_tags.size() + last_tags.size());
    auto count = [&](const QRFTag& tag, bool isNew) {
        auto [it, inserted] = counts.try_emplace(tag.tag());
        if (inserted) {
            it->second.first = &tag;
            order.push_back(&it->second);
        }
        ++(isNew ? it->second.inNew : it->second.inPrevious);
    };
    for (const QRFTag& tag : _attached_tags) count(tag, true);
    for (const QRFTag& tag : last_tags) count(tag, false);

    const bool attachScript = _on_tag_attached_script_name && _on_tag_attached_file_name;
    const bool detachScript = _on_tag_deattached_script_name && _on_tag_deattached_file_name;
    for (const TagCount* entry : order) {
        std::size_t n = entry->inNew;
        std::size_t p = entry->inPrevious;
        if (!_report_duplicates) {
            n = std::min<std::size_t>(n, 1);
            p = std::min<std::size_t>(p, 1);
        }
        for (std::size_t i = p; i < n; ++i) {
            _recent_tags.push_back(*entry->first);
            if (attachScript) {
                _last_read = eventPayload(*entry->first);
                calls.push_back({*_on_tag_attached_script_name, *_on_tag_attached_file_name, _last_read});
            }
        }
        if (detachScript)
            for (std::size_t i = n; i < p; ++i)
                calls.push_back({*_on_tag_deattached_script_name, *_on_tag_deattached_file_name,
                                 eventPayload(*entry->first)});
    }
}

void QRFMini::truncateRecentTagsIfNeccessary() {
    while (_recent_tags.size() > _max_tags) _recent_tags.pop_front();
}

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

void QRFMini::schedule(const std::vector<ScriptCall>& calls) {
    for (const ScriptCall& call : calls)
        FileMakerScriptScheduler::scheduleScript(call.script_name, call.file_name, call.param, 0);
}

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
        case ReadMode::Unique: {
            std::unordered_map<std::string, bool> seen;
            for (const QRFTag& tag : _attached_tags)
                if (seen.try_emplace(tag.tag(), true).second) reported.push_back(&tag);
            break;
        }
        case ReadMode::Last:
            return {0, _last_read};
        case ReadMode::None:
        case ReadMode::Write:
            return PluginErrorsTable::Value(PluginErrors::kInvalidReadMode);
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
        if (!(tag.timestamp() > since)) continue;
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
