// The sound output as the program reaches it: the module beside the program is loaded on the
// first question and hands over its entry, and the program's answers are the module's.
#include <gtest/gtest.h>

#include "comm/live_stream.h"
#include "comm/sound_output.h"
#include "platform/dynload.h"
#include "platform/ui/ui_test_support.h"

#ifdef CORVANE_SOUND_OUTPUT
TEST(SoundOutputModule, LoadedFromBesideTheProgramAndAnswersForIt) {
  platform::uitest::TestApp();
  platform::Library module;
  ASSERT_TRUE(module.Load(platform::ProgramFolder() / "corvane_sound.so")) << module.Error();
  using EntryFn = const livestream::SoundOutputEntry* (*)();
  const auto get = module.Get<EntryFn>("corvane_sound_output_entry");
  ASSERT_NE(get, nullptr);
  const livestream::SoundOutputEntry* entry = get();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->version, livestream::kSoundOutputEntryVersion);
  const bool available = entry->available();
  EXPECT_EQ(livestream::HasSoundOutput(), available);
  // A sink exists exactly when a device does (none on a machine without sound).
  const std::shared_ptr<livestream::AudioSink> sink = livestream::MakeSoundOutput();
  EXPECT_EQ(sink != nullptr, available);
}
#endif
