// The network module's answers, decoded from a stream of bytes. The link reads them from its
// socket (CInternetComm::ChannelSource); the same functions read them from memory, so every
// answer a module can send is decoded by exactly the code the program runs, without a
// connection.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "commserver/link/internet_comm.h"

namespace norv {

// An int32 word; false when the four bytes did not all come.
bool ReadReplyWord(ReplySource& in, int32_t* value);

// A reply of status, length and body. The result is the body length (1..kMaxReplyBody), a
// negative status as the module sent it, kErrReceive when the stream ended or timed out, or
// kErrSize for a length word no reply can have (*refused then holds it). The body is taken in
// pieces of `piece` bytes and grows with what arrived, so a length word alone costs no memory.
// With `perPiece` each piece has its own time-out and onPiece(bytes so far) follows each;
// otherwise the whole body has one. On failure the body is empty.
int ReadReply(ReplySource& in, std::vector<uint8_t>* body, int piece, bool perPiece,
              const std::function<void(int got)>& onPiece, int32_t* refused);

// One pass of a download, from the status word on: the module's status, the announced total,
// then the file in chunks handed to the sink as they arrive.
struct DownloadPass {
  enum class End {
    kWhole,      // the file is complete (pos == total)
    kStatus,     // the module answered a negative status (in `status`)
    kLost,       // the stream ended or timed out before the total came
    kRefused,    // a total no download can have, another than the first pass's, or the sink's no
    kNotRestarted,  // the sink refused the pass's start
    kNotKept,    // the sink could not keep a piece
    kBroken,     // the stream ended within the file (pos says where)
    kCancelled,  // afterPiece said stop
  };
  End end = End::kLost;
  int status = 0;  // kStatus: the status; kRefused: the announced length
  int pos = 0;     // file bytes the sink holds
};
// `*total` is the first pass's announced length (negative before it); a pass starting at
// passStart must announce the same. afterPiece(pos) follows every piece; false stops.
DownloadPass ReadDownloadPass(ReplySource& in, CInternetComm::DownloadSink& sink, int passStart, int chunk,
                              int* total, const std::function<bool(int pos)>& afterPiece);

// The module firmware text in command 19's body (up to its first NUL, in the module's code
// page), and the number it reads as the way atof would (its leading digits and point; 0 when
// there are none).
CString FirmwareText(const std::vector<uint8_t>& body);
float FirmwareNumberOf(const CString& text);

}  // namespace norv
