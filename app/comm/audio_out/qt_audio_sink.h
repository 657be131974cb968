// The live stream's sound output on Qt Multimedia: a QAudioSink in push mode on the default
// output device, owned by a thread of its own (the playback thread only queues buffers), with
// the stream's 20 buffers of 1024 bytes counted as the device takes them. Built as the module
// corvane_sound.so, which the program loads when sound is first asked for (sound_output.h).
#pragma once
#include <memory>

#include "comm/live_stream.h"
#include "comm/sound_output.h"

namespace livestream {

// True when the system has a sound output device.
bool QtSoundOutputAvailable();
// A sink on the default output device; null when there is none.
std::shared_ptr<AudioSink> MakeQtSoundOutput();

}  // namespace livestream
