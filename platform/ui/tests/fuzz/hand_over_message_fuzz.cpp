// Whatever a process sends to the running instance's socket, byte by byte as it may arrive:
// reading ends in a list, a wait for more or a refusal, never in a crash or a large
// allocation, and a complete list is exactly what the sender's side encodes back.
#include <cstdint>
#include <cstdlib>

#include "platform/ui/hand_over_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const platform::HandOverMessage m = platform::DecodeHandOver(bytes);
  if (m.state == platform::HandOverMessage::State::Complete) {
    if (m.files.size() > qsizetype(platform::kHandOverMaxFiles)) std::abort();
    if (platform::EncodeHandOver(m.files) != bytes) std::abort();
  } else if (!m.files.isEmpty()) {
    std::abort();
  }
  // A prefix of a message is never refused for being short.
  if (size > 0 && m.state != platform::HandOverMessage::State::Refused &&
      platform::DecodeHandOver(bytes.left(bytes.size() - 1)).state == platform::HandOverMessage::State::Refused)
    std::abort();
  return 0;
}
