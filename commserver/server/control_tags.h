// The instrument's controls: for each ControlTag the form of its value on the wire (writes
// and reads) and, for the mirrored ones, where the value lives in the three setting blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/instrument/preferences_block.h"
#include "records/instrument/settings_block.h"

namespace norv {

constexpr size_t kSettingsBlockSize = settings_block::kSize;        // "CO01"
constexpr size_t kPreferencesBlockSize = preferences_block::kSize;  // "CO02"
constexpr size_t kThirdBlockSize = 3784;        // "CO03"
constexpr size_t kSystemBlockSize = 620;

// "DT01" -> 0x44543031 (first character in the most significant byte).
constexpr uint32_t MakeTag(std::string_view t) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
         (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
}

enum class WriteForm { kNone, kWord, kText, kArray, kLnArray, kBlock, kThreePhase };
struct WriteSpec {
  WriteForm form = WriteForm::kNone;
  int selector = 0;
  bool groupZero = false;  // the group byte is 0 whatever GroupId is
};
WriteSpec LookupWrite(uint32_t tag, int group);

enum class ReadForm { kNone, kWord, kText, kArray };
struct ReadSpec {
  ReadForm form = ReadForm::kNone;
  int selector = 0;
  bool groupZero = false;
  int maxText = 0;  // texts: longest length
};
ReadSpec LookupRead(uint32_t tag, int group);

enum class MirrorKind { kWord, kText, kArray, kRm18 };
struct MirrorEntry {
  int block = 0;  // 1 settings, 2 preferences, 3 third block
  size_t offset = 0;
  MirrorKind kind = MirrorKind::kWord;
  size_t size = 4;  // bytes the entry may give out (texts: up to their terminator)
};
// False when the tag has no mirror entry or the index puts it outside its block.
bool LookupMirror(uint32_t tag, int group, MirrorEntry* out);

size_t MirrorBlockSize(int block);

}  // namespace norv
