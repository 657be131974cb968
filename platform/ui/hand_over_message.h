// The message a second start hands the running instance: the file names to open, as a
// QDataStream writes a QStringList (a big-endian count, then each text as a byte length and
// UTF-16 big-endian characters; 0xFFFFFFFF for a null text). Anything may connect to the
// instance's socket, so the message is read with bounds: a count, a name or a whole message
// past them is refused before anything is allocated for it.
#pragma once
#include <QByteArray>
#include <QStringList>

namespace platform {

struct HandOverMessage {
  enum class State { Incomplete, Complete, Refused };
  State state = State::Incomplete;
  QStringList files;
};

constexpr quint32 kHandOverMaxFiles = 4096;
constexpr quint32 kHandOverMaxNameBytes = 2 * 4096;  // UTF-16, far above any path
constexpr qsizetype kHandOverMaxBytes = qsizetype(1) << 20;

QByteArray EncodeHandOver(const QStringList& files);
// Reads what has arrived so far.
HandOverMessage DecodeHandOver(const QByteArray& bytes);

}  // namespace platform
