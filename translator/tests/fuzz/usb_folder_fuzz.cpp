// A USB download folder as an instrument (or a damaged stick) may leave it: the input is cut at
// each "\n--\n" into the folder's files in collection order (OverAll, SLog, VMsg, THist, Excd,
// Meas, ExcdTH, SRec, then the recordings SRec/SRec1, SRec/SRec2). The conversion must end
// without a crash, write a container only when it reports success, and the container must read
// back with its count of stored files.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fixtures.h"
#include "platform/file.h"
#include "translator/core/binary_container.h"
#include "translator/core/binary_file.h"
#include "translator/core/usb_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fixtures::TempDir scratch;
  const std::filesystem::path folder = scratch / "m";
  const std::filesystem::path out = scratch / "out.hvbin";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::remove(out, ec);
  std::filesystem::create_directories(folder / "SRec");
  static const char* kNames[] = {"OverAll", "SLog", "VMsg", "THist", "Excd", "Meas", "ExcdTH", "SRec/SRec1", "SRec/SRec2"};
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  for (const char* name : kNames) {
    if (at > all.size()) break;
    const size_t end = all.find("\n--\n", at);
    const std::string_view piece = all.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    platform::WriteFileAtomically(folder / name, piece.data(), piece.size());
    at = end == std::string_view::npos ? all.size() + 1 : end + 4;
  }
  const int written = norv::ConvertUsbFoldersToContainer({folder}, out, {});
  if (written != (std::filesystem::exists(out) ? 1 : 0)) std::abort();
  if (written) {
    norv::CBinaryFile f;
    norv::ContainerIndex index;
    if (!f.Open(out) || !index.Read(f, 1) || index.count() != 1) std::abort();
  }
  return 0;
}
