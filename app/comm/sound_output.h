// The live stream's sound output, loaded when it is first asked for: Qt Multimedia and the
// sound system's libraries (a dozen shared objects) live in the module corvane_sound.so beside
// the program (audio_out/), so the program's start does not load them. Without the module the
// answers are those of a system without sound output: no device, no sink.
#pragma once
#include <memory>

namespace livestream {

class AudioSink;

// What the module hands over; the version changes with the layout.
constexpr int kSoundOutputEntryVersion = 1;
struct SoundOutputEntry {
  int version;
  bool (*available)();
  std::shared_ptr<AudioSink> (*make)();
};

// True when the system has a sound output device.
bool HasSoundOutput();
// A sink on the default output device; null when there is none or the module is missing.
std::shared_ptr<AudioSink> MakeSoundOutput();

}  // namespace livestream
