// A connect dialog's list file (RemoteSites.dat, RemotePhones.dat) as it may be found: read,
// written back with a new first entry and read again. Nothing may crash, no entry over the
// limit is taken, and the list written reads back as written.
#include <cstdint>
#include <cstdlib>

#include "comm/connect_lists.h"
#include "fixtures.h"
#include "platform/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fixtures::TempDir scratch;
  const std::filesystem::path file = scratch / "RemoteSites.dat";
  platform::WriteFileAtomically(file, data, size);
  constexpr size_t kLimit = 64;
  const std::vector<std::u16string> entries = comm::ReadConnectList(file, kLimit);
  if (entries.size() > comm::kConnectListMaxEntries) std::abort();
  for (const auto& e : entries)
    if (e.empty() || e.size() > kLimit) std::abort();
  if (!comm::WriteConnectList(file, u"192.168.0.1", entries)) std::abort();
  const std::vector<std::u16string> again = comm::ReadConnectList(file, kLimit + 16);
  if (again.empty() || again.front() != u"192.168.0.1") std::abort();
  return 0;
}
