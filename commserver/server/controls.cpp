// SetControl and GetControl: one instrument control by tag and index, and the mirror of the
// three setting blocks that answers most reads without asking the instrument.
#include <algorithm>
#include <cstring>

#include "commserver/server/comm_errors.h"
#include "commserver/server/norvcomm.h"
#include "commserver/server/variant_values.h"

namespace norv {
namespace {

// Appends the word low byte first whatever the host's byte order: 0x44543031, the tag "DT01", goes
// out as 31 30 54 44.
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// A word that does not lie wholly inside the block reads as 0. The copy by memcpy lets the offset
// be unaligned.
uint32_t WordAt(const std::vector<uint8_t>& b, size_t off) {
  uint32_t v = 0;
  if (off + 4 <= b.size()) std::memcpy(&v, b.data() + off, 4);
  return v;
}
// VariantClear frees what the variant held, so it must be an initialised one. The new string then
// belongs to whoever owns the variant.
void SetBstr(VARIANT* v, const std::string& text) {
  VariantClear(v);
  v->vt = VT_BSTR;
  v->bstrVal = AnsiToBstr(text);
}
// Longest text a control write carries: its length travels in one byte.
constexpr size_t kMaxControlText = 255;

}  // namespace

// Any number other than 1 or 2 gives the third block. The reference is to the member itself, so
// ReloadMirror fills the blocks in place.
std::vector<uint8_t>& Cnorvcomm::MirrorBlock(int block) {
  return block == 1 ? settings_ : block == 2 ? preferences_ : third_;
}

HRESULT Cnorvcomm::SetControl(LONG CtrlID, VARIANT CtrlVal, LONG GroupId) {
  try {
    const uint32_t tag = static_cast<uint32_t>(CtrlID);
    // Handled before the identity and link checks, so the window can be set while nothing is
    // connected.
    if (CtrlID == kCtlNotifyWindow) {
      notify_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(CtrlVal.ullVal));
      return S_OK;
    }
    if (!identityKnown_) EnsureIdentity();
    // Set before the link check and the write, so a write that fails or is only partly carried out
    // also forces a reload. FN02 is exempt: it is sent for each file download and GetControl does
    // not answer it from the mirror.
    if (CtrlID != kCtlMirrorMode && CtrlID != kCtlClearNotify && tag != MakeTag("FN02"))
      mirrorStale_ = true;
    if (!link_ || !connected_) return E_FAIL;
    switch (CtrlID) {
      case kCtlClearNotify:
        notify_ = nullptr;
        link_->SetNotifyWindow(nullptr);
        return S_OK;
      case kCtlMirrorMode:
        mirrorMode_ = CtrlVal.lVal != 0;
        return S_OK;
      case kCtlSystemWord:
        return WriteSystemBlock(CtrlVal.lVal);
      default:
        return WriteControl(tag, CtrlVal, GroupId);
    }
  } catch (const std::bad_alloc&) {
    // The requests are built in vectors, which may throw. The exception is turned into a stored
    // code and E_FAIL here because it must not cross the COM boundary.
    StoreError(static_cast<int32_t>(kErrOutOfMemory));
    return E_FAIL;
  }
}

// Each form checks the variant before anything is sent, then appends its payload to the common
// header. All but the three-phase form share the exchange at the end.
HRESULT Cnorvcomm::WriteControl(uint32_t tag, const VARIANT& value, int group) {
  const WriteSpec spec = LookupWrite(tag, group);
  // Only the low byte of the group travels, while LookupWrite above gets the full number: group
  // 257 is looked up as 257 and sent as 1.
  const uint8_t groupByte = spec.groupZero ? 0 : static_cast<uint8_t>(group);
  auto request = [&](uint32_t payloadLength) {
    std::vector<uint8_t> r{0x1F, groupByte, static_cast<uint8_t>(spec.selector)};
    // The length counts the tag's own 4 bytes: a word control has 8 here and makes a request of 15
    // bytes in all.
    PutU32(r, payloadLength + 4);
    PutU32(r, tag);
    return r;
  };
  std::vector<uint8_t> req;
  ArrayBytes a;
  switch (spec.form) {
    case WriteForm::kNone:
      return E_FAIL;
    case WriteForm::kWord:
      // ulVal shares its storage with the variant's pointers, so without this test part of an
      // address could be sent as the value.
      if (CarriesPointer(value)) return E_INVALIDARG;
      req = request(4);
      PutU32(req, value.ulVal);
      break;
    case WriteForm::kText: {
      // Anything but a text would clear the instrument's text.
      if (value.vt != VT_BSTR) return E_INVALIDARG;
      std::string text = BstrLowBytes(value.bstrVal, kMaxControlText);
      // The 2 extra bytes are the length byte in front and the zero behind: "ABC" has a payload of
      // 5 and a length field of 9.
      req = request(static_cast<uint32_t>(text.size() + 2));
      req.push_back(static_cast<uint8_t>(text.size()));
      req.insert(req.end(), text.begin(), text.end());
      req.push_back(0);
      break;
    }
    case WriteForm::kArray: {
      if (!GetArrayBytes(&value, &a)) return E_INVALIDARG;
      // Four bytes go out per element whatever the element type. Ten 2-byte elements hold 20 bytes
      // where 40 are needed and are refused; of ten 8-byte elements only the first 40 bytes are
      // sent.
      size_t bytes = 4ull * a.count;
      if (a.size < bytes) return E_INVALIDARG;
      req = request(static_cast<uint32_t>(bytes));
      if (bytes) req.insert(req.end(), a.data, a.data + bytes);
      break;
    }
    case WriteForm::kLnArray:
      if (!GetArrayBytes(&value, &a)) return E_INVALIDARG;
      // Bytes beyond the first 24 are ignored; a shorter array would be read past its end.
      if (a.size < 24) return E_INVALIDARG;
      req = request(24);
      req.insert(req.end(), a.data, a.data + 24);
      break;
    case WriteForm::kBlock:
      if (!GetArrayBytes(&value, &a)) return E_INVALIDARG;
      req = request(static_cast<uint32_t>(a.size));
      if (a.size) req.insert(req.end(), a.data, a.data + a.size);
      break;
    case WriteForm::kThreePhase: {
      if (CarriesPointer(value)) return E_INVALIDARG;
      int32_t status = 0;
      bool ok = WriteControlThreePhase(tag, spec.selector, value.lVal, &status);
      return ResultOfStatus(ok, status);
    }
  }
  int32_t status = 0;
  bool ok = ExchangeCommand(req.data(), static_cast<int>(req.size()), &status);
  return ResultOfStatus(ok, status);
}

HRESULT Cnorvcomm::GetControl(LONG CtrlID, LONG GroupId, VARIANT* CtrlVal) {
  try {
    if (!identityKnown_) EnsureIdentity();
    if (!link_ || !connected_ || !CtrlVal) return E_FAIL;
    const uint32_t tag = static_cast<uint32_t>(CtrlID);
    if (CtrlID == kCtlMirrorMode) {
      SetValueWord(CtrlVal, mirrorMode_ ? 1 : 0);
      return S_OK;
    }
    static const uint32_t kNotMirrored[] = {0x20008,          MakeTag("CA02"), MakeTag("CO01"),
                                            MakeTag("CO02"),  MakeTag("CO03"), MakeTag("CT00"),
                                            MakeTag("DT01"),  MakeTag("FN02"), MakeTag("FN03")};
    bool mirrored = mirrorMode_ && std::find(std::begin(kNotMirrored), std::end(kNotMirrored), tag) ==
                                       std::end(kNotMirrored);
    if (mirrored) {
      // In ROM mode a stale mirror is not reloaded and stays stale, so the read goes to the
      // instrument.
      if (mirrorStale_ && !IsRomMode()) ReloadMirror();
      // Zeros of a block that could not be read are no settings: then the instrument is asked.
      if (!mirrorStale_ && AnswerFromMirror(tag, GroupId, CtrlVal)) return S_OK;
    }
    return ReadControl(tag, GroupId, CtrlVal);
  } catch (const std::bad_alloc&) {
    StoreError(static_cast<int32_t>(kErrOutOfMemory));
    return E_FAIL;
  }
}

// One block that gives no bytes keeps the whole mirror stale, and the next mirrored read outside
// ROM mode fetches all three again.
void Cnorvcomm::ReloadMirror() {
  bool all = true;
  const uint32_t tags[3] = {MakeTag("CO01"), MakeTag("CO02"), MakeTag("CO03")};
  for (int b = 1; b <= 3; ++b) {
    std::vector<uint8_t>& block = MirrorBlock(b);
    // Cleared first so that a short reply leaves zeros behind it, not values of the previous load.
    std::fill(block.begin(), block.end(), 0);
    int n = ReadControlRaw(tags[b - 1], 0, 0, block.data(), static_cast<int>(block.size()));
    if (n < 1) all = false;
  }
  if (all) mirrorStale_ = false;
}

bool Cnorvcomm::AnswerFromMirror(uint32_t tag, int group, VARIANT* value) {
  MirrorEntry e;
  if (!LookupMirror(tag, group, &e)) return false;
  const std::vector<uint8_t>& block = MirrorBlock(e.block);
  switch (e.kind) {
    case MirrorKind::kWord:
      SetValueWord(value, WordAt(block, e.offset));
      return true;
    case MirrorKind::kRm18:
      // Timer3On wins: with both words set the answer is 2, with only Timer2On set it is 1.
      SetValueWord(value, WordAt(block, settings_block::Timer3On.offset) != 0 ? 2 : WordAt(block, settings_block::Timer2On.offset) != 0 ? 1 : 0);
      return true;
    case MirrorKind::kText:
      SetBstr(value, FieldText(block.data() + e.offset, e.size));
      return true;
    case MirrorKind::kArray: {
      ArrayBytes a;
      // The caller supplies the array. Without a usable one the mirror gives no answer and
      // GetControl goes on to ReadControl.
      if (!GetArrayBytes(value, &a)) return false;
      // The smaller size limits the copy: 100 bytes offered for an entry of 40 get 40, and the
      // other 60 keep their contents.
      size_t n = std::min(a.size, e.size);
      if (n) std::memcpy(a.data, block.data() + e.offset, n);
      return true;
    }
  }
  return false;
}

HRESULT Cnorvcomm::ReadControl(uint32_t tag, int group, VARIANT* value) {
  const ReadSpec spec = LookupRead(tag, group);
  const int groupByte = spec.groupZero ? 0 : (group & 0xFF);
  switch (spec.form) {
    case ReadForm::kWord: {
      uint8_t buf[4] = {};
      int n = ReadControlRaw(tag, groupByte, spec.selector, buf, 4);
      uint32_t word = 0;
      std::memcpy(&word, buf, 4);
      // A failed read still overwrites the caller's value, with 0; a failed text read likewise
      // leaves an empty string.
      SetValueWord(value, n > 0 ? word : 0);
      return n > 0 ? S_OK : E_FAIL;
    }
    case ReadForm::kText: {
      const size_t M = static_cast<size_t>(spec.maxText);
      // Room for the length byte, M characters and a last byte that the read, limited to M + 1,
      // leaves zero.
      std::vector<uint8_t> buf(M + 2, 0);
      int n = ReadControlRaw(tag, groupByte, spec.selector, buf.data(), static_cast<int>(M + 1));
      std::string text;
      // The length byte comes from the instrument and is capped: with maxText 8, a length of 200
      // takes 8 characters.
      if (n > 0 && buf[0] != 0) text = FieldText(buf.data() + 1, std::min<size_t>(buf[0], M));
      SetBstr(value, text);
      return n > 0 ? S_OK : E_FAIL;
    }
    case ReadForm::kArray: {
      ArrayBytes a;
      if (!GetArrayBytes(value, &a)) return E_FAIL;
      int n = ReadControlRaw(tag, groupByte, spec.selector, a.data, static_cast<int>(a.size));
      return n > 0 ? S_OK : E_FAIL;
    }
    case ReadForm::kNone:
      break;
  }
  return E_FAIL;
}

}  // namespace norv
