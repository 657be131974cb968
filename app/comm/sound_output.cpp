#include "comm/sound_output.h"

#include "platform/dynload.h"

namespace livestream {
namespace {

// The module's entry, looked up once; the module stays loaded for the rest of the run, as the
// sinks it makes run its code.
const SoundOutputEntry* Entry() {
  static const SoundOutputEntry* entry = [] {
    platform::Library module;
    if (!module.Load(platform::ProgramFolder() / "corvane_sound.so")) return static_cast<const SoundOutputEntry*>(nullptr);
    using EntryFn = const SoundOutputEntry* (*)();
    const auto get = module.Get<EntryFn>("corvane_sound_output_entry");
    const SoundOutputEntry* found = get ? get() : nullptr;
    if (!found || found->version != kSoundOutputEntryVersion || !found->available || !found->make) return static_cast<const SoundOutputEntry*>(nullptr);
    module.Release();
    return found;
  }();
  return entry;
}

}  // namespace

bool HasSoundOutput() {
  const SoundOutputEntry* entry = Entry();
  return entry && entry->available();
}

std::shared_ptr<AudioSink> MakeSoundOutput() {
  const SoundOutputEntry* entry = Entry();
  return entry ? entry->make() : nullptr;
}

}  // namespace livestream
