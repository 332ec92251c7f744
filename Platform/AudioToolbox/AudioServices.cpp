#include "Platform/AudioToolbox/AudioServices.h"

#include <map>
#include <mutex>

namespace AudioToolbox {

namespace {
struct Played {
    std::mutex m;
    std::map<SystemSoundID, std::uint64_t> counts;
};
Played& played() {
    static Played* p = new Played;
    return *p;
}
}  // namespace

void AudioServicesPlaySystemSound(SystemSoundID sound) {
    Played& p = played();
    std::lock_guard<std::mutex> g(p.m);
    ++p.counts[sound];
}

std::uint64_t playedSystemSoundCount(SystemSoundID sound) {
    Played& p = played();
    std::lock_guard<std::mutex> g(p.m);
    auto it = p.counts.find(sound);
    return it == p.counts.end() ? 0 : it->second;
}

void resetPlayedSystemSounds() {
    Played& p = played();
    std::lock_guard<std::mutex> g(p.m);
    p.counts.clear();
}

}  // namespace AudioToolbox
