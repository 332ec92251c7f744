#pragma once
// Stand-in of the system sound service. Nothing is played: every sound asked
// for is counted by its id, and a test reads the counts.
#include <cstdint>

namespace AudioToolbox {

using SystemSoundID = std::uint32_t;

// The vibration alert (4095).
inline constexpr SystemSoundID kSystemSoundID_Vibrate = 0x00000FFF;

void AudioServicesPlaySystemSound(SystemSoundID sound);

// How often the sound was played since the last reset.
std::uint64_t playedSystemSoundCount(SystemSoundID sound);
void resetPlayedSystemSounds();

}  // namespace AudioToolbox
