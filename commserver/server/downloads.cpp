// File downloads: one stored instrument file per call, appended to a binary container by the
// block transfer, or sent by the instrument with ZMODEM into a folder.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "commserver/link/internet_comm.h"
#include "commserver/link/port_frames.h"
#include "commserver/server/block_check.h"
#include "commserver/server/comm_errors.h"
#include "commserver/server/norvcomm.h"
#include "commserver/server/variant_values.h"
#include "commserver/server/zmodem_download.h"
#include "platform/text.h"
#include "translator/core/binary_container.h"

namespace norv {
namespace {

namespace fs = std::filesystem;

using platform::StartsWith;

// The index and size arrays: 32-bit words of equal, positive count.
HRESULT ReadFileArrays(VARIANT* indices, VARIANT* sizes, std::vector<uint32_t>* idx,
                       std::vector<uint32_t>* len) {
  if (!indices || !sizes || indices->vt == VT_EMPTY || sizes->vt == VT_EMPTY) return kCommArgument;
  if (!IsArray(indices) || !IsArray(sizes)) return kCommNotArray;
  ArrayBytes a, b;
  if (!GetArrayBytes(indices, &a) || !GetArrayBytes(sizes, &b)) return kCommBadArrays;
  // The words are read whatever the element type: the arrays must hold them.
  if (a.count < 1 || a.count != b.count || a.size < 4ull * a.count || b.size < 4ull * b.count)
    return kCommBadArrays;
  idx->resize(a.count);
  len->resize(b.count);
  std::memcpy(idx->data(), a.data, 4ull * a.count);
  std::memcpy(len->data(), b.data, 4ull * b.count);
  return S_OK;
}

fs::path PathOf(BSTR s) {
  if (!s) return {};
  return fs::path(platform::ToUtf8(std::u16string_view(s, SysStringLen(s))));
}

// A new container: header and a table of N zero sizes, under a temporary name until whole.
// False, with the system's error number in `error` (0 when there is none), when it could not be.
bool CreateContainer(const fs::path& path, int32_t count, int* error) {
  try {
    platform::AtomicFileWriter writer(path);
    ContainerWriter(writer.file()).Begin(count);
    writer.Commit();
    return true;
  } catch (const platform::FileError& e) {
    *error = e.code();
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

// Copies the received file behind the container's end; false leaves the end where it was.
bool AppendFile(platform::File& container, const fs::path& part, uint64_t end, uint32_t size) {
  platform::File in;
  if (!in.Open(part, platform::File::kRead) || in.Length() != size) return false;
  container.Seek(end);
  std::vector<uint8_t> buf(1 << 20);
  uint64_t left = size;
  while (left > 0) {
    size_t n = in.Read(buf.data(), static_cast<size_t>(std::min<uint64_t>(left, buf.size())));
    if (n == 0) return false;
    container.Write(buf.data(), n);
    left -= n;
  }
  return true;
}

}  // namespace

void Cnorvcomm::NoteFileFailure(int code) {
  if (code != 0) fileFailure_ = platform::FromUtf8(std::strerror(code));
}

void Cnorvcomm::ForgetFileFailure() {
  // A file failure of an earlier download says nothing about this one.
  fileFailure_.clear();
  if (static_cast<uint32_t>(lastError_) == kErrFileFailed) StoreError(0);
}

bool Cnorvcomm::SendProgress(uintptr_t wParam, intptr_t lParam) {
  return !notify_ || SendMessage(notify_, kMsgProgress, wParam, lParam) != 0;
}

bool Cnorvcomm::SelectInstrumentFile(int32_t index) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = index + 1;
  return SUCCEEDED(SetControl(static_cast<LONG>(MakeTag("FN02")), v, 0));
}

void Cnorvcomm::BlockParameters(int* blockLength, bool* check) const {
  const bool vyx = StartsWith(modelName_, "Vyx");
  if (IsSerialMode()) {
    *blockLength = 5120;
    *check = true;
  } else if (mode_ == CONNECT_TCPIP) {
    *blockLength = StartsWith(modelName_, "Q47") && firmwareVersion_ >= 1.6f ? 5516 : 5120;
    *check = false;
  } else {
    *blockLength = 102400;
    *check = false;
  }
  if (vyx && firmwareVersion_ > 1.306f && firmwareVersion_ < 1.499f) *check = true;
}

HRESULT Cnorvcomm::DownloadBinaryData(BSTR bstrOutputFilename, VARIANT* pvFileIndices,
                                      VARIANT* pvFileSizes, INT nIndex) {
  try {
    ForgetFileFailure();
    std::vector<uint32_t> indices, sizes;
    HRESULT hr = ReadFileArrays(pvFileIndices, pvFileSizes, &indices, &sizes);
    if (FAILED(hr)) return hr;
    const int32_t count = static_cast<int32_t>(indices.size());
    const fs::path out = PathOf(bstrOutputFilename);
    // The failures of the files here keep their codes; the system's reason goes with them, so
    // that the caller can tell a full disk from a broken link.
    auto fileFailed = [this](HRESULT result) {
      if (!fileFailure_.empty()) StoreError(static_cast<int32_t>(kErrFileFailed));
      return result;
    };
    int createError = 0;
    if (nIndex == 0 && (out.empty() || !CreateContainer(out, count, &createError))) {
      NoteFileFailure(createError);
      return fileFailed(kCommCreateFile);
    }
    if (nIndex < 0 || nIndex >= count) return kCommIndexRange;

    platform::File container;
    if (out.empty() || !container.Open(out, platform::File::kReadWrite)) {
      if (!out.empty()) NoteFileFailure(errno);
      return fileFailed(kCommOpenFile);
    }
    const uint64_t start = container.Length();
    // Only a container begun for these arrays is appended to: any other file (an older
    // download's, or one that is no container at all) keeps its bytes.
    ContainerWriter table(container);
    if (!table.Resume(count)) return kCommOpenFile;

    // Without a connection the selection fails like any other: 0x8003500F.
    if (!SelectInstrumentFile(static_cast<int32_t>(indices[nIndex]))) return kCommSelectFile;

    // The file arrives under a name of its own and joins the container only when whole, so a
    // failed or cancelled transfer never leaves a part of it behind the files before it.
    fs::path part = out;
    part += ".part";
    bool good = false;
    {
      platform::File partFile;
      if (!partFile.Open(part, platform::File::kCreate)) {
        NoteFileFailure(errno);
        return fileFailed(kCommOpenFile);
      }
      lastReadStatus_ = 0;
      try {
        good = DownloadFileBlocks(partFile, static_cast<int32_t>(indices[nIndex]), sizes[nIndex]);
        good = good && partFile.Length() == sizes[nIndex];
      } catch (const platform::FileError& e) {
        NoteFileFailure(e.code());
        good = false;  // the disk refused the bytes: a failed download, not a thrown one
      }
    }
    if (good) {
      try {
        good = AppendFile(container, part, start, sizes[nIndex]);
        if (good) {
          // The size word last: until it is written the file is not part of the container.
          container.Flush();
          table.SetSize(nIndex, sizes[nIndex]);
          container.Flush();
        }
      } catch (const platform::FileError& e) {
        NoteFileFailure(e.code());
        good = false;
      } catch (const std::exception&) {
        good = false;
      }
    }
    std::error_code ec;
    fs::remove(part, ec);
    if (!good) {
      try {
        container.Truncate(start);
      } catch (const std::exception&) {
      }
      return lastReadStatus_ == kReplyCancelled ? kCommCancelled : fileFailed(kCommTransfer);
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    StoreError(static_cast<int32_t>(kErrOutOfMemory));
    return E_FAIL;
  }
}

bool Cnorvcomm::DownloadFileBlocks(platform::File& out, int32_t fileIndex, uint32_t size) {
  int B = 0;
  bool check = false;
  BlockParameters(&B, &check);
  int32_t status = 0;
  if (!ExchangeShort(162, 0, check ? 17 : 34, &status) || status != 0) return false;

  const bool modern = firmwareVersion_ >= 2.f;
  if (Net()) {
    bool good = true;
    if (!modern) good = ExchangeShort(161, 0, 0, &status) && status == 0;
    if (good) good = DownloadOverNetwork(out, fileIndex, size, B);
    ExchangeShort(161, 0, 2, &status);
    if (check) ExchangeShort(162, 0, 34, &status);
    return good;
  }
  bool started = false;
  if (modern) {
    started = WriteShort(161, 0, 0) && ReadStartReply();
  } else if (mode_ == CONNECT_USB) {
    started = WriteShort(161, 0, 0);
  } else {
    started = ExchangeShort(161, 0, 0, &status) && status == 0;
  }

  bool failed = !started;
  bool cancelled = false;
  if (started) {
    SendProgress(0, 0);  // the window starts its count
    // size + 4 bytes travel; the 4 after the file's own bytes are not file data.
    const uint64_t total = uint64_t(size) + 4;
    std::vector<uint8_t> block(static_cast<size_t>(B));
    uint64_t pos = 0, received = 0;
    while (pos < total && !failed && !cancelled) {
      const size_t len = static_cast<size_t>(std::min<uint64_t>(B, total - pos));
      const size_t used = pos >= size ? 0 : static_cast<size_t>(std::min<uint64_t>(len, size - pos));
      bool done = false;
      int readFailures = 0;
      for (int attempt = 0; attempt < 3 && !done; ++attempt) {
        if (link_ && link_->cancelled()) break;
        bool sent = WriteShort(160, 0, 0);
        bool read = sent && SUCCEEDED(RawRead(block.data(), B)) &&
                    static_cast<size_t>(lastReplySize_ + 4) == len;
        if (!read) {
          if (lastReadStatus_ == kReplyCancelled) break;
          if (mode_ == CONNECT_USB) {
            link_->Reconnect();
          } else if (IsSerialMode() && readFailures++ < 2) {
            ExchangeShort(162, 0, 51, &status);
            SleepMs(1000);
            link_->PurgeInput();
          }
          continue;
        }
        if (check) {
          uint32_t crc = 0;
          if (!ReadLinkBytes(&crc, 4, 30000, nullptr) || crc != BlockCrc16(block.data(), used)) {
            bool repeated = ExchangeShort(162, 0, 51, &status) && status == 0;
            if (!(repeated && attempt == 0)) {
              SleepMs(1000);
              link_->PurgeInput();
            }
            continue;
          }
        }
        done = true;
      }
      if (!done) {
        failed = true;
        break;
      }
      if (used) {
        try {
          out.Write(block.data(), used);
          out.Flush();
        } catch (const platform::FileError& e) {
          // The disk refused the bytes: the instrument's transfer is still ended below, so
          // the link stays in step for the next request.
          NoteFileFailure(e.code());
          failed = true;
          break;
        }
      }
      pos += len;
      received += len;
      if (!SendProgress(static_cast<uintptr_t>(fileIndex), static_cast<intptr_t>(received))) cancelled = true;
    }
  }
  if (mode_ == CONNECT_USB) WriteShort(161, 0, 2);
  else ExchangeShort(161, 0, 2, &status);
  if (check) ExchangeShort(162, 0, 34, &status);
  return !failed && !cancelled;
}

namespace {

// The received file goes straight to its part file, piece by piece. Only the length asked
// for is taken: a module announcing another one is refused before its first byte.
class PartFileSink : public CInternetComm::DownloadSink {
 public:
  PartFileSink(platform::File& out, uint32_t size) : out_(out), size_(size) {}
  // The system's error number of the write that failed, 0 when none did.
  int error() const { return error_; }
  bool Accept(int total) override { return static_cast<uint32_t>(total) == size_; }
  bool Restart(int pos) override {
    return Guard([&] {
      out_.Truncate(static_cast<uint64_t>(pos));
      out_.Seek(static_cast<uint64_t>(pos));
    });
  }
  bool Put(int, const uint8_t* data, int n) override { return Guard([&] { out_.Write(data, static_cast<size_t>(n)); }); }

 private:
  template <typename F>
  bool Guard(F&& f) {
    try {
      f();
      return true;
    } catch (const platform::FileError& e) {
      error_ = e.code();
      return false;  // a full disk ends the download like a broken link
    }
  }
  platform::File& out_;
  uint32_t size_;
  int error_ = 0;
};

}  // namespace

bool Cnorvcomm::DownloadOverNetwork(platform::File& out, int32_t fileIndex, uint32_t size, int blockLength) {
  CInternetComm* net = Net();
  if (!net || size > static_cast<uint32_t>(CInternetComm::kMaxDownload)) return false;
  SendProgress(0, 0);
  // The module runs the instrument's block transfer itself and sends the file in chunks;
  // a broken connection resumes at the last whole chunk.
  PartFileSink sink(out, size);
  int received = 0;
  const int r = net->DownloadFile(static_cast<int>(size), blockLength, sink, &received, notify_, kMsgProgress,
                                  static_cast<uintptr_t>(fileIndex), firmwareVersion_ >= 2.f ? 1 : 0);
  if (r < 0) {
    StoreError(r);
    NoteFileFailure(sink.error());
    net->ResetSession();
    return false;
  }
  try {
    out.Flush();
  } catch (const platform::FileError& e) {
    NoteFileFailure(e.code());
    return false;
  }
  return true;
}

bool Cnorvcomm::PrepareZModem(uint32_t* mask, int32_t* count) {
  // 177, 0, the mask's low byte, int32 4, the mask's low byte: 8 bytes.
  uint8_t req[8] = {177, 0, static_cast<uint8_t>(*mask), 4, 0, 0, 0, static_cast<uint8_t>(*mask)};
  LONG ack = -1;
  if (FAILED(RawWrite(req, sizeof req, &ack)) || ack != 0) return false;
  uint8_t reply[12] = {};
  if (FAILED(RawRead(reply, sizeof reply))) return false;
  std::memcpy(mask, reply, 4);
  std::memcpy(count, reply + 4, 4);
  return true;
}

HRESULT Cnorvcomm::DownloadDataZModem(BSTR bstrOutputFilename, VARIANT* pvFileIndices,
                                      VARIANT* pvFileSizes, INT nIndex, ULONG dwMask) {
  try {
    ForgetFileFailure();
    std::string folder = PathOf(bstrOutputFilename).string();
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    std::error_code ec;
    if (folder.empty() || !fs::exists(folder, ec)) return kCommNoFolder;
    if (mode_ == CONNECT_USB || mode_ == CONNECT_IPSBC) return kCommArgument;
    std::vector<uint32_t> indices, sizes;
    HRESULT hr = ReadFileArrays(pvFileIndices, pvFileSizes, &indices, &sizes);
    if (FAILED(hr)) return hr;
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= indices.size()) return kCommIndexRange;
    const int32_t index = static_cast<int32_t>(indices[nIndex]);
    if (!SelectInstrumentFile(index) && !SelectInstrumentFile(index)) return kCommSelectFile;
    uint32_t mask = dwMask;
    int32_t files = 0;
    if (!PrepareZModem(&mask, &files)) return kCommSendFailed;
    if (!WriteShort(178, 0, 0)) return kCommSendFailed;
    link_->SetNotifyWindow(notify_);
    int fileError = 0;
    hr = ReceiveZModemOnLink(*link_, mode_, folder, mask, files, &fileError);
    link_->SetNotifyWindow(nullptr);
    // A file that could not be written here keeps the transfer's code; the system's reason goes
    // with it as with the block transfer, so that a full disk is not taken for a broken link.
    if (FAILED(hr) && fileError != 0) {
      NoteFileFailure(fileError);
      StoreError(static_cast<int32_t>(kErrFileFailed));
    }
    return hr;
  } catch (const std::bad_alloc&) {
    StoreError(static_cast<int32_t>(kErrOutOfMemory));
    return E_FAIL;
  }
}

}  // namespace norv
