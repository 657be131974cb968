#include "translator/core/usb_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "translator/core/binary_container.h"
#include "translator/core/le_bytes.h"
#include "platform/text.h"

namespace norv {

namespace fs = std::filesystem;

namespace {

// The instrument writes its names in any case; file systems here compare them exactly.
// Returns the existing entry of `dir` called `name` regardless of case, or an empty path.
fs::path FindNoCase(const fs::path& dir, const std::string& name, bool wantDirectory = false) {
  std::error_code ec;
  fs::path exact = dir / name;
  auto kindOk = [&](const fs::path& p) {
    return wantDirectory ? fs::is_directory(p, ec) : fs::is_regular_file(p, ec);
  };
  if (kindOk(exact)) return exact;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (platform::EqualsNoCaseAscii(it->path().filename().string(), name) && kindOk(it->path())) return it->path();
  }
  return {};
}

// Opens a data file and reads its size. A size that cannot be read although the file opened
// (a broken time stamp on the instrument's file system) gets the stamps repaired and is tried
// once more.
bool SizeOfDataFile(const fs::path& p, int64_t* size) {
  platform::File f;
  if (!f.Open(p, platform::File::kRead)) return false;
  struct stat st;
  if (::fstat(f.fd(), &st) == 0) {
    *size = st.st_size;
    return true;
  }
  f.Close();
  // Access and write time to now (a creation time cannot be set here).
  ::utimensat(AT_FDCWD, p.c_str(), nullptr, 0);
  if (!f.Open(p, platform::File::kRead) || ::fstat(f.fd(), &st) != 0) return false;
  *size = st.st_size;
  return true;
}

void AddFile(UsbFolderListing* listing, const fs::path& p) {
  int64_t size = 0;
  if (!SizeOfDataFile(p, &size)) return;
  if (size > int64_t(kUsbFileHeaderBytes)) {
    UsbFileEntry e;
    e.path = p;
    e.bytes = size - kUsbFileHeaderBytes;
    listing->total += e.bytes;
    listing->files.push_back(std::move(e));
  }
}

// Copies the current file's remaining bytes (at most `limit`) to out in 64 KiB blocks,
// reporting each block; false when the window cancelled. *written counts the bytes written.
bool CopyBlocks(platform::ByteStream& in, platform::ByteStream& out, uint64_t limit, const NotifyTarget& notify,
                int64_t* progress, uint64_t* written, bool* shortRead) {
  std::vector<uint8_t> buf(kUsbCopyBlock);
  while (limit > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(limit, kUsbCopyBlock));
    const size_t got = in.Read(buf.data(), want);
    if (got == 0) {
      if (shortRead) *shortRead = true;
      return true;
    }
    out.Write(buf.data(), got);
    limit -= got;
    *written += got;
    *progress += int64_t(got);
    if (!notify.GoOn(TRN_CONVERT_PROGRESS, static_cast<intptr_t>(*progress))) return false;
    if (got < want) {
      if (shortRead) *shortRead = true;
      return true;
    }
  }
  return true;
}

// Copies the type-14 chunks of a chunked file. A chunk whose length cannot be a header plus
// data, or that runs past the chunk area, is not copied; the search moves on behind it.
bool CopyExthChunks(platform::ByteStream& in, platform::ByteStream& out, int64_t chunkArea,
                    const NotifyTarget& notify, int64_t* progress, uint64_t* written) {
  const uint64_t fileLength = in.Length();
  int64_t consumed = 0;
  bool stop = false;
  while (!stop && consumed < chunkArea) {
    const uint64_t noted = in.Position();
    uint8_t head[20];
    const size_t got = in.Read(head, 20);
    if (got < 20) break;  // a short read ends the file: never reuse a stale header
    consumed += 20;
    const int32_t type = GetI32(head);
    const uint32_t length = GetU32(head + 4);
    const int64_t areaLeft = chunkArea - consumed + 20;
    if (type == 14 && length >= 20 && int64_t(length) <= areaLeft) {
      out.Write(head, 20);
      *written += 20;
      uint64_t before = *written;
      bool shortRead = false;
      if (!CopyBlocks(in, out, length - 20, notify, progress, written, &shortRead)) return false;
      consumed += int64_t(*written - before);
      if (shortRead) break;
      continue;
    }
    // A long stretch without a usable chunk keeps the window asking, so it can be cancelled.
    bool cancelled = false;
    auto goOn = [&](uint64_t) {
      cancelled = !notify.GoOn(TRN_CONVERT_PROGRESS, static_cast<intptr_t>(*progress));
      return !cancelled;
    };
    uint64_t now;
    if (FindChunkOfType(in, 14, goOn)) {
      now = in.Position() - 20;
      in.Seek(now);
    } else {
      if (cancelled) return false;
      now = fileLength;
      in.Seek(now);
      stop = true;
    }
    consumed += int64_t(now - noted) - 20;
  }
  return true;
}

// Runs f on the container's file; a file error it throws leaves the system's error number in
// *error on its way up.
template <typename F>
void NotingFileError(int* error, F&& f) {
  try {
    f();
  } catch (const platform::FileError& e) {
    *error = e.code();
    throw;
  }
}

// The container as the copy writes it: the system's error number of a write, seek or flush it
// refused is kept, so that a full disk is told apart from a data file that could not be read.
class ContainerOutput : public platform::ByteStream {
 public:
  ContainerOutput(platform::File& file, int* error) : file_(file), error_(error) {}
  size_t Read(void* buf, size_t n) override { return file_.Read(buf, n); }
  void Write(const void* buf, size_t n) override { NotingFileError(error_, [&] { file_.Write(buf, n); }); }
  uint64_t Position() const override { return file_.Position(); }
  void Seek(uint64_t pos) override { NotingFileError(error_, [&] { file_.Seek(pos); }); }
  uint64_t Length() const override { return file_.Length(); }
  void Flush() override { NotingFileError(error_, [&] { file_.Flush(); }); }

 private:
  platform::File& file_;
  int* error_;
};

}  // namespace

bool IsUsbDownloadFolder(const fs::path& path) {
  std::error_code ec;
  if (path.empty() || !fs::is_directory(path, ec)) return false;
  return !FindNoCase(path, "Overall").empty() && !FindNoCase(path, "Slog").empty();
}

const char* UsbKindName(int kind) {
  switch (kind) {
    case 0: case 10: return "OverAll";
    case 1: case 11: return "SLog";
    case 2: case 12: return "VMsg";
    case 7: case 13: return "THist";
    case 8: case 14: return "Excd";
    case 9: case 15: return "Meas";
    case 16: case 17: return "SRec";
    case 18: case 19: return "ExcdTH";
    case 20: case 21: return "FFT_MH";
    default: return "";
  }
}

UsbFolderListing ListUsbFiles(const fs::path& folder) {
  UsbFolderListing listing;
  static constexpr int kOrder[] = {0, 1, 2, 7, 8, 9, 18, 16};
  for (int kind : kOrder) {
    fs::path p = FindNoCase(folder, UsbKindName(kind));
    if (!p.empty()) AddFile(&listing, p);
  }
  // Numbered sound recordings in the "SRec" subfolder; a missing SRec1 is passed over once.
  const fs::path sub = FindNoCase(folder, "SRec", true);
  int n = 1;
  for (;; ++n) {
    fs::path p = sub.empty() ? fs::path() : FindNoCase(sub, "SRec" + std::to_string(n));
    platform::File probe;
    if (p.empty() || !probe.Open(p, platform::File::kRead)) {
      if (n == 1) continue;
      break;
    }
    probe.Close();
    AddFile(&listing, p);
  }
  listing.soundRecordingCount = n - 1;
  return listing;
}

int64_t UsbFolderSize(const fs::path& folder) { return ListUsbFiles(folder).total; }

bool FindChunkOfType(platform::ByteStream& f, int32_t type, const std::function<bool(uint64_t)>& goOn) {
  const uint64_t length = f.Length();
  const uint64_t from = f.Position();
  std::vector<uint8_t> window(kUsbCopyBlock);
  uint64_t pos = from;  // the next position to test
  for (;;) {
    if (pos > length || length - pos < 20) return false;
    f.Seek(pos);
    const size_t got = f.Read(window.data(), static_cast<size_t>(std::min<uint64_t>(window.size(), length - pos)));
    if (got < 20) return false;
    // Every position whose whole header lies in the window; the window after this one
    // starts at the first position left untested.
    size_t at = 0;
    for (; at + 20 <= got; at += 4) {
      const uint8_t* head = window.data() + at;
      const uint32_t len = GetU32(head + 4);
      if (GetI32(head) == type && len != 0 && len <= length) {
        f.Seek(pos + at + 20);
        return true;
      }
    }
    pos += at;
    if (goOn && !goOn(pos - from)) return false;
  }
}

int ConvertUsbFoldersToContainer(const std::vector<fs::path>& folders, const fs::path& out,
                                 const NotifyTarget& notify, int* error) {
  if (error) *error = 0;
  if (folders.empty() || folders.front().empty() || out.empty()) return 0;
  if (folders.size() > size_t(INT32_MAX / 4)) return 0;
  int outputError = 0;
  try {
    std::optional<platform::AtomicFileWriter> writer;
    NotingFileError(&outputError, [&] { writer.emplace(out); });
    ContainerOutput file(writer->file(), &outputError);
    ContainerWriter container(file);
    container.Begin(static_cast<int32_t>(folders.size()));

    int result = 0;
    int64_t progress = 0;
    for (size_t k = 0; k < folders.size(); ++k) {
      if (folders[k].empty()) continue;
      const UsbFolderListing listing = ListUsbFiles(folders[k]);
      if (listing.total == 0) continue;
      notify.Send(TRN_CONVERT_BEGIN, static_cast<intptr_t>(listing.total));
      notify.Send(TRN_FILE_COUNT, listing.soundRecordingCount);
      const uint64_t folderStart = file.Position();
      uint64_t written = 0;
      bool unreadable = false;
      for (const UsbFileEntry& e : listing.files) {
        if (e.bytes <= 0) continue;
        platform::File in;
        if (!in.Open(e.path, platform::File::kRead)) continue;
        try {
          uint8_t head[kUsbFileHeaderBytes];
          if (in.Read(head, sizeof head) != sizeof head) continue;
          bool goOn;
          if (GetU32(head + 16) == kExthMarker) {
            goOn = CopyExthChunks(in, file, GetI32(head + 24), notify, &progress, &written);
          } else {
            goOn = CopyBlocks(in, file, UINT64_MAX, notify, &progress, &written, nullptr);
          }
          if (!goOn) return 0;  // cancelled: the writer removes the partial container
        } catch (const platform::FileError&) {
          if (outputError != 0) throw;  // the container's disk, not the card
          unreadable = true;
          break;
        }
      }
      // A data file that opened but could not be read to its end (a damaged spot of the card):
      // the folder's stored file would lack that file's part and could read as a shorter
      // measurement, so nothing of the folder is kept and its entry stays 0, as for a folder
      // without data (the caller names such folders). One bad file on a card must not cost the
      // other folders their records: they are converted as usual.
      if (unreadable) {
        NotingFileError(&outputError, [&] { writer->file().Truncate(folderStart); });
        file.Seek(folderStart);
        continue;
      }
      // The entry holds what was actually written, so every later stored file starts where
      // the table says (a chunked file keeps only some of its bytes).
      if (written > 0xFFFFFFFFull) return 0;
      container.SetSize(static_cast<int32_t>(k), static_cast<uint32_t>(written));
      result = 1;
    }
    if (!result) return 0;
    NotingFileError(&outputError, [&] { writer->Commit(); });
    return 1;
  } catch (const std::exception&) {
    // The writer has removed what it wrote. Only the output's own failure has a reason to
    // give: a data file that could not be read is no fault of the disk the container goes to.
    if (error) *error = outputError;
    return 0;
  }
}

}  // namespace norv
