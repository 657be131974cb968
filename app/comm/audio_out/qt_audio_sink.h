// The live stream's sound output on Qt Multimedia: a QAudioSink in push mode on the default
// output device, owned by a thread of its own (the playback thread only queues buffers), with
// the stream's 20 buffers of 1024 bytes counted as the device takes them.
#pragma once
#include <memory>

#include "comm/live_stream.h"

namespace livestream {

// True when the system has a sound output device.
bool HasSoundOutput();
// A sink on the default output device; null when the program was built without Qt Multimedia.
std::shared_ptr<AudioSink> MakeSoundOutput();

}  // namespace livestream
