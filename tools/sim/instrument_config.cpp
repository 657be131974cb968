// The simulated instrument's configuration side: control writes that land in the settings and
// preferences blocks, refused controls, the run-state machine of status word 2 and the stored
// setups of data group 1.
#include <algorithm>
#include <cstring>

#include "records/instrument/settings_block.h"
#include "tools/sim/control_places.h"
#include "tools/sim/instrument_model.h"

namespace sim {
namespace {

// Turns control writes into fields of the stored blocks and reads them back from there, so a
// single control and a whole-block read agree. LandControl and AnswerFromPlace are the two
// directions of that mapping. ConfigOperation and SetRunState change the run bits of status_[2],
// which StatusRead can advance. Setup operations edit setupFiles_, and SetupData serves it through
// the shared selectedFile_. Public setters lock mu_; the other members rely on their callers
// holding it.
constexpr uint32_t kRunning = 0x1, kRunPending = 0x4, kPaused = 0x200;
constexpr uint32_t kNotStopped = kRunning | kRunPending | kPaused;
constexpr uint32_t kDataReset = 0x10000000, kDataStored = 0x20000000;

// Yields 0 when fewer than four bytes remain at `off`, so a short payload counts as zero.
uint32_t U32(std::span<const uint8_t> s, size_t off) {
  uint32_t v = 0;
  if (off + 4 <= s.size()) std::memcpy(&v, s.data() + off, 4);
  return v;
}
void Append(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The zero-terminated name of a request from `at` (a length byte first when `counted`).
std::string NameIn(std::span<const uint8_t> req, size_t at, bool counted) {
  // The length byte is skipped, not used: a zero or the end of the request ends the name.
  if (counted) ++at;
  std::string name;
  while (at < req.size() && req[at]) name.push_back(static_cast<char>(req[at++]));
  return name;
}

// The user's identification texts live in the third block, where a block read finds them.
size_t IdentificationPlace(uint32_t tag) {
  if (tag == Tag("US01")) return 1524;
  if (tag == Tag("US02")) return 1788;
  if (tag == Tag("US03")) return 2052;
  // 0 means "no place", which callers test before using the offset.
  return 0;
}
constexpr size_t kIdentificationSize = 256;

}  // namespace

// ControlWrite checks this set before anything lands; SetControl does not consult it.
void InstrumentModel::RefuseControl(uint32_t tag, bool refuse) {
  std::lock_guard l(mu_);
  if (refuse) refused_.insert(tag);
  else refused_.erase(tag);
}

// `pendingReads` matters only for kRunPending. With 2, the first status read still shows pending
// and the second shows running; with 0 the state stays pending until something else changes it.
void InstrumentModel::SetRunState(RunState state, int pendingReads) {
  std::lock_guard l(mu_);
  status_[2] &= ~kNotStopped;
  pendingReads_ = 0;
  switch (state) {
    case RunState::kStopped:
      break;
    case RunState::kRunning:
      status_[2] |= kRunning;
      break;
    case RunState::kRunPending:
      status_[2] |= kRunPending;
      pendingReads_ = pendingReads;
      break;
    case RunState::kPaused:
      status_[2] |= kPaused;
      break;
  }
  // The data flags survive a stop but not a start, as with operation 256.
  if (state != RunState::kStopped) status_[2] &= ~(kDataReset | kDataStored);
}

void InstrumentModel::RefuseStop(bool refuse) {
  std::lock_guard l(mu_);
  refuseStop_ = refuse;
}

// A code of 0 or more replaces the 51200 that request 168 answers; a negative one restores it.
void InstrumentModel::SetPreampCode(int code) {
  std::lock_guard l(mu_);
  preampCode_ = code;
}

void InstrumentModel::SetOptionMask(uint32_t mask) {
  std::lock_guard l(mu_);
  optionMask_ = mask;
  // The rebuild starts from zeros, so an identity block received through RomBlock is replaced too.
  RebuildSystemBlock();
}

void InstrumentModel::AddSetupFile(std::string name, Bytes block) {
  std::lock_guard l(mu_);
  // The zeroed header gives the same layout that operation 264 stores. Names are not compared
  // here, so adding one twice makes two entries.
  Bytes data(kSetupHeaderSize, 0);
  data.insert(data.end(), block.begin(), block.end());
  setupFiles_.push_back({std::move(name), std::move(data), 0});
}

std::vector<StoredFile> InstrumentModel::setupFiles() const {
  std::lock_guard l(mu_);
  return setupFiles_;
}

// Callers hold mu_ and ignore the result: they also keep the payload in controls_, which answers
// reads for tags without a place.
bool InstrumentModel::LandControl(uint32_t tag, int group, const Bytes& payload) {
  namespace S = norv::settings_block;
  if (tag == Tag("RM18")) {  // the number of timers switches timers 2 and 3
    const uint32_t n = U32(payload, 0);
    // A count of 1 turns on timer 2 alone; 2 or more turns on both.
    norv::blocks::PutUInt(settings_, S::Timer2On, n >= 1 ? 1 : 0);
    norv::blocks::PutUInt(settings_, S::Timer3On, n >= 2 ? 1 : 0);
    return true;
  }
  if (const size_t at = IdentificationPlace(tag); at && third_.size() >= at + kIdentificationSize) {
    // A length byte, the characters, a zero; the rest of the entry is cleared.
    const size_t n = payload.empty() ? 0 : std::min<size_t>({payload[0], payload.size() - 1, kIdentificationSize - 1});
    // Since n is at most 255, clearing all 256 bytes first leaves a closing zero and no tail of a
    // longer old text.
    std::fill_n(third_.begin() + static_cast<long>(at), kIdentificationSize, 0);
    if (n) std::memcpy(third_.data() + at, payload.data() + 1, n);
    return true;
  }
  ControlPlace p;
  if (!FindControlPlace(tag, group, &p)) return false;
  Bytes& block = p.block == 1 ? settings_ : prefs_;
  namespace B = norv::blocks;
  switch (p.field->type) {
    case B::FieldType::Text: {
      // A length byte, the characters, a zero.
      const size_t n = payload.empty() ? 0 : std::min<size_t>(payload[0], payload.size() - 1);
      // The smaller count wins: a length byte of 10 followed by 4 characters stores 4.
      B::PutText(block, *p.field, std::string_view(reinterpret_cast<const char*>(payload.data()) + 1, n), p.element);
      return true;
    }
    case B::FieldType::FloatArray: {
      // A short payload replaces only the leading bytes; a long one is cut at the field's size.
      const size_t n = std::min<size_t>(payload.size(), p.field->size);
      if (n) std::memcpy(block.data() + p.field->at(p.element), payload.data(), n);
      return true;
    }
    case B::FieldType::Unused:
      return false;
    default:
      B::PutUInt(block, *p.field, U32(payload, 0), p.element);
      return true;
  }
}

// Appends after the status word ControlRead has already put in `body`. On false nothing was
// appended, so ControlRead can go on to controls_.
bool InstrumentModel::AnswerFromPlace(uint32_t tag, int group, Bytes* body) {
  namespace S = norv::settings_block;
  if (tag == Tag("RM18")) {
    // Timer 3 decides first, so it reads as 2 even if timer 2 is off.
    Append(*body, norv::blocks::GetUInt(settings_, S::Timer3On) ? 2 : norv::blocks::GetUInt(settings_, S::Timer2On) ? 1 : 0);
    return true;
  }
  if (const size_t at = IdentificationPlace(tag); at && third_.size() >= at + kIdentificationSize) {
    const char* text = reinterpret_cast<const char*>(third_.data() + at);
    // The limit of 255 keeps the length within its byte and the scan within the entry, even if a
    // block write left no zero there.
    const size_t n = strnlen(text, kIdentificationSize - 1);
    body->push_back(static_cast<uint8_t>(n));
    body->insert(body->end(), text, text + n);
    body->push_back(0);
    return true;
  }
  ControlPlace p;
  if (!FindControlPlace(tag, group, &p)) return false;
  const Bytes& block = p.block == 1 ? settings_ : prefs_;
  namespace B = norv::blocks;
  switch (p.field->type) {
    case B::FieldType::Text: {
      const std::string t = B::GetText(block, *p.field, p.element).substr(0, 255);
      body->push_back(static_cast<uint8_t>(t.size()));
      body->insert(body->end(), t.begin(), t.end());
      body->push_back(0);
      return true;
    }
    case B::FieldType::FloatArray: {
      const uint8_t* v = block.data() + p.field->at(p.element);
      body->insert(body->end(), v, v + p.field->size);
      return true;
    }
    case B::FieldType::Unused:
      return false;
    default:
      Append(*body, B::GetUInt(block, *p.field, p.element));
      return true;
  }
}

// Runs before request 130 copies the status words, so the read that uses up the count already
// reports running. The pending bit is checked because a run or stop operation may have cleared it
// while the count was left standing.
void InstrumentModel::StatusRead() {
  if (pendingReads_ > 0 && --pendingReads_ == 0 && (status_[2] & kRunPending))
    status_[2] = (status_[2] & ~kRunPending) | kRunning;
}

// False means the code is not handled here; Operation then acknowledges it with 0.
bool InstrumentModel::ConfigOperation(uint32_t oper, std::span<const uint8_t> req, uint32_t* status) {
  *status = 0;
  switch (oper) {
    case 256:  // run
      status_[2] = (status_[2] & ~(kNotStopped | kDataReset | kDataStored)) | kRunning;
      return true;
    case 257:  // stop
      if (refuseStop_) *status = kStatusInvalidRequest;
      else status_[2] &= ~kNotStopped;
      return true;
    case 1:  // reset the data: only a stopped instrument
      // Pending and paused count as not stopped, so they refuse the reset as well.
      if (status_[2] & kNotStopped) *status = kStatusInvalidRequest;
      else status_[2] |= kDataReset;
      return true;
    case 266:  // name of the setup that 264 writes
      // The name outlives the request: 266 must come before 264, and a repeated 264 writes the
      // same setup again.
      setupName_ = NameIn(req, 5, true);
      return true;
    case 264: {  // write the named setup
      if (setupName_.empty() || req.size() < 5 + kSettingsSize) {
        *status = kStatusInvalidRequest;
        return true;
      }
      Bytes data(kSetupHeaderSize, 0);
      data.insert(data.end(), req.begin() + 5, req.begin() + 5 + kSettingsSize);
      auto it = std::find_if(setupFiles_.begin(), setupFiles_.end(),
                             [&](const StoredFile& f) { return f.name == setupName_; });
      // Replacing in place keeps the setup's position, and so the number that selects it.
      if (it != setupFiles_.end()) it->data = std::move(data);
      else setupFiles_.push_back({setupName_, std::move(data), 0});
      return true;
    }
    case 265: {  // delete a setup by name (a name it does not hold is no error)
      const std::string name = NameIn(req, 5, true);
      // Later setups move up, so their list indexes and selection numbers change.
      std::erase_if(setupFiles_, [&](const StoredFile& f) { return f.name == name; });
      return true;
    }
    default:
      return false;
  }
}

Bytes InstrumentModel::SetupData() const {
  // The selection counts from 1; 0 or a number past the end gives the list instead.
  if (selectedFile_ > 0 && static_cast<size_t>(selectedFile_) <= setupFiles_.size())
    return setupFiles_[selectedFile_ - 1].data;
  // The list: a count, then 28-byte records (name, size at 16, the setup's index at 24).
  Bytes b;
  Append(b, static_cast<uint32_t>(setupFiles_.size()));
  for (size_t i = 0; i < setupFiles_.size(); ++i) {
    const size_t off = b.size();
    b.resize(off + 28, 0);
    // At most 15 characters are copied, so the 16-byte name field keeps a closing zero.
    std::memcpy(b.data() + off, setupFiles_[i].name.data(), std::min<size_t>(setupFiles_[i].name.size(), 15));
    const uint32_t size = static_cast<uint32_t>(setupFiles_[i].data.size()), index = static_cast<uint32_t>(i);
    std::memcpy(b.data() + off + 16, &size, 4);
    // This index counts from 0: the setup listed with index 0 is fetched by selecting 1.
    std::memcpy(b.data() + off + 24, &index, 4);
  }
  return b;
}

}  // namespace sim
