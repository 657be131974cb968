/*
 * Decodes the module's answers from any ReplySource: int32 words first, then a body or a file.
 * ReadReply gathers one bounded body in memory, while ReadDownloadPass hands a file to a sink
 * piece by piece and reports how the pass ended, so that the caller can choose between resuming
 * and giving up. Both read the status through ReadReplyWord and go on to the length only when the
 * status is not negative. Nothing is kept here between calls; the total that ties passes together
 * belongs to the caller. The firmware functions turn a body into text and that text into a number.
 */
#include "commserver/link/internet_reply.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/locale.h"
#include "platform/text.h"

namespace norv {

bool ReadReplyWord(ReplySource& in, int32_t* value) {
  uint8_t b[4];
  if (in.Receive(b, sizeof b, in.Deadline()) != NetChannel::Io::kOk) return false;
  *value = ReadI32(b);
  return true;
}

int ReadReply(ReplySource& in, std::vector<uint8_t>* body, int piece, bool perPiece,
              const std::function<void(int got)>& onPiece, int32_t* refused) {
  body->clear();
  int32_t status = 0, length = 0;
  if (!ReadReplyWord(in, &status)) return CInternetComm::kErrReceive;
  if (status < 0) return status;
  if (!ReadReplyWord(in, &length)) return CInternetComm::kErrReceive;
  if (length <= 0 || length > CInternetComm::kMaxReplyBody) {
    if (refused) *refused = length;
    return CInternetComm::kErrSize;
  }
  // A piece size of 0 or less would keep the loop from ever advancing.
  piece = std::max(piece, 1);
  const int64_t deadline = in.Deadline();
  int got = 0;
  while (got < length) {
    // The last piece is cut to what is left: a length of 10 with pieces of 4 is read as 4, 4 and
    // 2.
    const int n = std::min(piece, length - got);
    body->resize(static_cast<size_t>(got) + static_cast<size_t>(n));
    if (in.Receive(body->data() + got, static_cast<size_t>(n), perPiece ? in.Deadline() : deadline) !=
        NetChannel::Io::kOk) {
      body->clear();
      body->shrink_to_fit();
      return CInternetComm::kErrReceive;
    }
    got += n;
    if (perPiece && onPiece) onPiece(got);
  }
  return length;
}

DownloadPass ReadDownloadPass(ReplySource& in, CInternetComm::DownloadSink& sink, int passStart, int chunk,
                              int* total, const std::function<bool(int pos)>& afterPiece) {
  DownloadPass r;
  r.pos = passStart;
  int32_t status = 0, announced = 0;
  if (!ReadReplyWord(in, &status)) return r;
  if (status < 0) {
    r.end = DownloadPass::End::kStatus;
    r.status = status;
    return r;
  }
  if (!ReadReplyWord(in, &announced)) return r;
  // The order matters: the sink is asked last, only on the first pass and only about a total
  // already in range. A total equal to passStart is let through; the loop then reads nothing and
  // the pass ends as kWhole.
  if (announced <= 0 || announced > CInternetComm::kMaxDownload || (*total >= 0 && announced != *total) ||
      announced < passStart || (*total < 0 && !sink.Accept(announced))) {
    r.end = DownloadPass::End::kRefused;
    r.status = announced;
    return r;
  }
  *total = announced;
  if (!sink.Restart(passStart)) {
    r.end = DownloadPass::End::kNotRestarted;
    return r;
  }
  // One chunk is all that is held of a download: each piece goes to the sink as it arrives.
  chunk = std::max(chunk, 1);
  std::vector<uint8_t> piece(static_cast<size_t>(std::min(chunk, announced)));
  while (r.pos < announced) {
    const int n = std::min(chunk, announced - r.pos);
    if (in.Receive(piece.data(), static_cast<size_t>(n), in.Deadline()) != NetChannel::Io::kOk) {
      r.end = DownloadPass::End::kBroken;
      return r;
    }
    // The position moves only after the sink took the piece, so a piece that arrived in part is
    // not counted. With 2500 bytes in chunks of 1000, a break in the third piece leaves pos at
    // 2000.
    if (!sink.Put(r.pos, piece.data(), n)) {
      r.end = DownloadPass::End::kNotKept;
      return r;
    }
    r.pos += n;
    // This is also asked after the last piece, so a stop there ends as kCancelled although every
    // byte was handed over.
    if (afterPiece && !afterPiece(r.pos)) {
      r.end = DownloadPass::End::kCancelled;
      return r;
    }
  }
  r.end = DownloadPass::End::kWhole;
  return r;
}

CString FirmwareText(const std::vector<uint8_t>& body) {
  size_t n = 0;
  while (n < body.size() && body[n] != 0) ++n;
  return platform::FromCp1252(std::string_view(reinterpret_cast<const char*>(body.data()), n));
}

float FirmwareNumberOf(const CString& text) {
  const std::string t = platform::ToUtf8(text);
  // Only blanks are skipped, so a sign or a letter in front gives 0. For " 2.10b" i is 1 and j
  // stops at 5, which leaves "2.10".
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  size_t j = i;
  while (j < t.size() && ((t[j] >= '0' && t[j] <= '9') || t[j] == '.')) ++j;
  double v = 0;
  if (j == i || !platform::ParseFloatC(t.substr(i, j - i), &v)) return 0.0f;
  // A text of many digits reads as the largest number, not past what a float holds.
  return static_cast<float>(std::clamp(v, 0.0, static_cast<double>(std::numeric_limits<float>::max())));
}

}  // namespace norv
