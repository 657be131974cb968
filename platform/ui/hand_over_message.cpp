/*
 * Turns a list of file names into bytes and back. The decoder keeps nothing between calls: it
 * reads from the first byte each time, so it needs everything received so far, and gives names
 * only with Complete.
 */
#include "platform/ui/hand_over_message.h"

#include <QDataStream>
#include <QIODevice>

namespace platform {

namespace {

// The caller makes sure that four bytes remain from `at`.
quint32 BigEndian32(const QByteArray& b, qsizetype at) {
  const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
  return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

}  // namespace

QByteArray EncodeHandOver(const QStringList& files) {
  QByteArray payload;
  QDataStream out(&payload, QIODevice::WriteOnly);
  out << files;
  return payload;
}

HandOverMessage DecodeHandOver(const QByteArray& bytes) {
  using State = HandOverMessage::State;
  HandOverMessage m;
  if (bytes.size() > kHandOverMaxBytes) {
    m.state = State::Refused;
    return m;
  }
  if (bytes.size() < 4) return m;
  const quint32 count = BigEndian32(bytes, 0);
  if (count > kHandOverMaxFiles) {
    m.state = State::Refused;
    return m;
  }
  // For the one name "A": count 1 in bytes 0 to 3, length 2 in bytes 4 to 7, then 00 41; `at` ends
  // at 10, the size, so Complete.
  qsizetype at = 4;
  for (quint32 i = 0; i < count; ++i) {
    // Incomplete again, without the names read so far.
    if (bytes.size() - at < 4) return {};
    const quint32 length = BigEndian32(bytes, at);
    at += 4;
    // Tested before the bound, which this null mark would exceed.
    if (length == 0xFFFFFFFFu) {
      m.files.append(QString());
      continue;
    }
    if (length > kHandOverMaxNameBytes || length % 2 != 0) {
      m.state = State::Refused;
      m.files.clear();
      return m;
    }
    if (bytes.size() - at < qsizetype(length)) return {};
    QString name(qsizetype(length / 2), Qt::Uninitialized);
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
    for (quint32 k = 0; k < length / 2; ++k) name[k] = QChar(char16_t((p[2 * k] << 8) | p[2 * k + 1]));
    m.files.append(name);
    at += qsizetype(length);
  }
  // More than the message holds is no message of ours.
  m.state = at == bytes.size() ? State::Complete : State::Refused;
  if (m.state != State::Complete) m.files.clear();
  return m;
}

}  // namespace platform
