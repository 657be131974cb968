// File transfers of the network link: chunked downloads that resume at the last whole chunk,
// chunked uploads that the module acknowledges one by one, and programming an uploaded ROM.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "commserver/link/internet_comm.h"
#include "commserver/link/internet_reply.h"
#include "platform/file.h"

namespace norv {
namespace {

std::string BaseName(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Restores the link's progress window and receive time-out when a download ends, however it
// ends.
struct DownloadScope {
  HWND& wnd;
  int& timeout;
  int defaultTimeout;
  ~DownloadScope() {
    wnd = nullptr;
    timeout = defaultTimeout;
  }
};

// The caller's buffer: it grows with the bytes that arrived, so a length word is never an
// allocation by itself.
class BufferSink : public CInternetComm::DownloadSink {
 public:
  explicit BufferSink(std::vector<uint8_t>& buffer) : buffer_(buffer) {}
  bool Accept(int) override { return true; }
  bool Restart(int pos) override {
    buffer_.resize(static_cast<size_t>(pos));
    return true;
  }
  bool Put(int pos, const uint8_t* data, int n) override {
    buffer_.resize(static_cast<size_t>(pos));
    buffer_.insert(buffer_.end(), data, data + n);
    return true;
  }

 private:
  std::vector<uint8_t>& buffer_;
};

}  // namespace

int CInternetComm::DownloadFile(int firstValue, int secondValue, DownloadSink& sink, int* sizeOut, HWND progress,
                                uint32_t message, uintptr_t wParam, int flag) {
  if (!sizeOut) return kErrNullPointer;
  *sizeOut = 0;
  return ReceiveDownload(firstValue, secondValue, sink, sizeOut, 0, progress, message, wParam, flag, 0);
}

int CInternetComm::DownloadFile(int firstValue, int secondValue, std::vector<uint8_t>* buffer,
                                int* sizeOut, int startOffset, HWND progress, uint32_t message,
                                uintptr_t wParam, int flag, int pass) {
  if (!buffer || !sizeOut) return kErrNullPointer;
  const int chunk = ChunkSize();
  int passStart = std::max(startOffset, 0);
  passStart -= passStart % chunk;
  if (passStart == 0 && !buffer->empty()) return kErrNullExpected;
  if (passStart > 0 && buffer->size() < static_cast<size_t>(passStart)) return kErrShortBuffer;
  BufferSink sink(*buffer);
  const int r = ReceiveDownload(firstValue, secondValue, sink, sizeOut, passStart, progress, message, wParam, flag, pass);
  if (r < 0) {
    buffer->clear();
    buffer->shrink_to_fit();
    *sizeOut = 0;
  }
  return r;
}

int CInternetComm::ReceiveDownload(int firstValue, int secondValue, DownloadSink& sink, int* sizeOut,
                                   int startOffset, HWND progress, uint32_t message, uintptr_t wParam, int flag,
                                   int pass) {
  const int chunk = ChunkSize();
  int passStart = std::max(startOffset, 0);
  passStart -= passStart % chunk;

  m_bCancel = false;
  m_hProgressWnd = progress;
  m_nProgressMsg = message;
  m_wProgressParam = wParam;
  DownloadScope scope{m_hProgressWnd, m_nReceiveTimeout, m_nDefaultReceiveTimeout};

  ChannelSource in(*this);
  int total = -1;  // fixed by the first pass; a resumed pass must announce the same
  for (;; ++pass) {
    if (!EnsureConnected(6)) return kErrConnect;
    std::vector<uint8_t> f;
    for (int32_t w : {static_cast<int32_t>(kCmdDownload), firstValue, secondValue, passStart,
                      static_cast<int32_t>(flag != 0)})
      AppendI32(f, w);
    if (SendFrame(f) != static_cast<int>(f.size())) return kErrSend;
    const DownloadPass got = ReadDownloadPass(in, sink, passStart, chunk, &total, [this](int pos) {
      // The progress window answers 0 to stop the download, as it does for every other link.
      if (m_hProgressWnd && SendMessage(m_hProgressWnd, m_nProgressMsg, m_wProgressParam, pos) == 0) {
        m_bCancel = true;
        return false;
      }
      if (m_nDefaultReceiveTimeout < m_nReceiveTimeout) m_nReceiveTimeout = m_nDefaultReceiveTimeout;
      return true;
    });
    const int pos = got.pos;
    switch (got.end) {
      case DownloadPass::End::kWhole:
        *sizeOut = total;
        return total;
      case DownloadPass::End::kStatus:
        return got.status;
      case DownloadPass::End::kLost:
        CloseSocket();
        return kErrReceive;
      case DownloadPass::End::kRefused:
        PostLogMessage(platform::Format("download length %d refused", got.status));
        CloseSocket();  // the file bytes that may follow are not ours to read
        return kErrSize;
      case DownloadPass::End::kNotRestarted:
        CloseSocket();
        return kErrReceive;
      case DownloadPass::End::kNotKept:
        PostLogMessage(platform::Format("download stopped at %d of %d: the bytes could not be kept", pos, total));
        CloseSocket();
        return kErrReceive;
      case DownloadPass::End::kCancelled:
        PostLogMessage(platform::Format("download cancelled at %d of %d", pos, total));
        CloseSocket();  // the module is still sending; the next operation opens a new connection
        return kErrReceive;
      case DownloadPass::End::kBroken:
        break;
    }
    CloseSocket();
    if (pos <= passStart) return kErrReceive;
    // Resume at the last whole chunk on a new connection.
    passStart = pos - pos % chunk;
    PostLogMessage(platform::Format("download resumes at %d (pass %d)", passStart, pass + 1));
  }
}

bool CInternetComm::RomFileCrc(const std::string& path, uint64_t size, uint32_t* value) {
  platform::File f;
  if (!value || !f.Open(path, platform::File::kRead)) return false;
  uint32_t c = 0xFFFFFFFFu;
  std::vector<uint8_t> buf(64 * 1024);
  uint64_t left = size;
  while (left > 0) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
    size_t got = f.Read(buf.data(), want);
    if (got != want) return false;
    for (size_t i = 0; i < got; ++i) {
      uint32_t x = (c & 0xFF) ^ buf[i];
      // The module's check combines with AND, not the XOR of CRC-32; the value it expects is
      // exactly this one.
      for (int k = 0; k < 8; ++k) x = (x & 1) ? ((x >> 1) & 0x6DB88320u) : (x >> 1);
      c = x ^ (c >> 8);
    }
    left -= got;
  }
  *value = ~c;
  return true;
}

int CInternetComm::UploadRomFile(const std::string& path, HWND progress) {
  return UploadFile(path, progress, false);
}

int CInternetComm::UploadDaemonFile(const std::string& path, HWND progress) {
  return UploadFile(path, progress, true);
}

int CInternetComm::UploadFile(const std::string& path, HWND progress, bool daemon) {
  const std::string name = BaseName(path);
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > static_cast<uintmax_t>(INT32_MAX)) return kErrFileStatus;
  platform::File file;
  if (!file.Open(path, platform::File::kRead)) return kErrNoMemory;
  uint32_t check = 0;
  if (daemon && !RomFileCrc(path, size, &check)) return kErrFileStatus;

  std::vector<uint8_t> f;
  const int nameLen = static_cast<int>(name.size());
  if (daemon) {
    AppendI32(f, kCmdUploadDaemon);
    AppendI32(f, nameLen + 16);
    AppendI32(f, static_cast<int32_t>(check));
  } else {
    AppendI32(f, kCmdUploadRom);
    AppendI32(f, nameLen + 12);
  }
  AppendI32(f, static_cast<int32_t>(size));
  f.insert(f.end(), name.begin(), name.end());
  if (!EnsureConnected(0)) return kErrConnect;
  if (SendFrame(f) != static_cast<int>(f.size())) return kErrSend;

  const int chunk = ChunkSize();
  const int count = static_cast<int>((size + chunk - 1) / chunk);
  std::vector<uint8_t> data(static_cast<size_t>(chunk));
  int result = 0;
  bool inStep = true;  // false once the stream no longer matches the module's view of it
  for (int i = 0; i < count && result == 0; ++i) {
    int32_t ack = -1;
    if (ReceiveInt32(&ack) != 4 || ack != i) {
      result = daemon ? kErrDaemonAck : kErrRomCrc;
      inStep = false;
      break;
    }
    // The dialog's bar follows wParam; lParam carries the same percentage for other windows.
    const int percent = static_cast<int>(static_cast<double>(i) / count * 100);
    SendMessage(progress, kUploadProgressMsg, static_cast<uintptr_t>(percent), percent);
    SendMessage(progress, kPumpMsg, 0, 0);
    const int n = static_cast<int>(std::min<uintmax_t>(chunk, size - static_cast<uintmax_t>(i) * chunk));
    if (file.Read(data.data(), static_cast<size_t>(n)) != static_cast<size_t>(n)) {
      result = kErrFileStatus;  // the file shrank while it was sent
      inStep = false;
      break;
    }
    if (m_chan.Send(data.data(), static_cast<size_t>(n), m_nReceiveTimeout) != n) {
      result = kErrSend;
      inStep = false;
      break;
    }
  }
  if (result == 0) {
    int32_t answer = 0;
    // An upload whose end the module never confirmed is not reported as done.
    result = ReceiveInt32(&answer) == 4 ? answer : kErrTimeout;
    if (result == kErrTimeout) inStep = false;
  }
  if (result < 0) {
    m_bConnected = false;
    if (!inStep) CloseSocket();
  }
  return result;
}

int CInternetComm::CommandWithFinalAnswer(const std::vector<uint8_t>& f, HWND progress,
                                          bool progressWords) {
  m_nReceiveTimeout = m_nApplyTimeoutMs;
  int result = 0;
  if (!EnsureConnected(0)) {
    result = kErrConnect;
  } else if (SendFrame(f) != static_cast<int>(f.size())) {
    result = kErrSend;
  } else {
    bool readable = true;
    if (progressWords) {
      for (;;) {
        uint8_t w[2];
        if (ReceiveExact(w, 2, 0) != 2) {
          readable = false;
          break;
        }
        const uint16_t word = static_cast<uint16_t>(w[0] | w[1] << 8);
        SendMessage(progress, kApplyProgressMsg, 0, word);
        SendMessage(progress, kPumpMsg, 0, 0);
        if (word == kApplyDone) break;
      }
    }
    int32_t answer = 0;
    // The module restarts after programming: a missing answer is the normal end.
    if (readable && ReceiveInt32(&answer) == 4) result = answer;
  }
  m_bConnected = false;
  CloseSocket();  // the next operation opens a new connection
  m_nReceiveTimeout = m_nDefaultReceiveTimeout;
  return result;
}

int CInternetComm::ApplyRomFile(const char* name, HWND progress) {
  if (!name) return kErrFileName;
  const int n = static_cast<int>(std::strlen(name));
  std::vector<uint8_t> f;
  AppendI32(f, kCmdApplyRom);
  AppendI32(f, n + 8);
  f.insert(f.end(), name, name + n);
  return CommandWithFinalAnswer(f, progress, true);
}

int CInternetComm::SendDaemonCommand(const char* text) {
  if (!text) return kErrFileName;
  const int n = static_cast<int>(std::strlen(text));
  std::vector<uint8_t> f;
  AppendI32(f, kCmdDaemon);
  AppendI32(f, n + 8);
  f.insert(f.end(), text, text + n);
  return CommandWithFinalAnswer(f, nullptr, false);
}

}  // namespace norv
