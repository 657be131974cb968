// One running instance per user: the first start listens on a local socket named after the
// program in a folder only the user can enter, and a later start hands its file names to the
// first (which comes forward and opens them) and ends. A socket left by a crashed instance is
// taken over. Two starts at the same moment are ordered by a lock file beside the socket.
//
// The folder is $XDG_RUNTIME_DIR when it is the user's own and private; else
// "<temporary folder>/<name>-<uid>", made 0700 and checked to be the user's own directory;
// else, when another user holds that name, "<cache folder>/<name>". Both ends check the other
// end's user before a file list crosses, so no other local user can take the hand-over or
// block it.
//
// The socket is a plain local stream socket watched by the event loop, so the start loads no
// network library for it.
#pragma once
#include <QObject>
#include <QStringList>
#include <deque>
#include <memory>

class QTimer;

namespace platform {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Outcome {
    First,       // this process is the instance; files handed over later arrive as signals
    HandedOver,  // the first instance took the files; this process ends
    NoAnswer,    // a first instance holds the socket but did not answer in time
    Failed,      // no socket could be made
  };

  // A connection that has not delivered its message by then is dropped; past this many
  // unfinished connections the oldest is dropped, so silent peers can neither use up the
  // process's descriptors nor keep a real start out.
  static constexpr int kMessageTimeoutMs = 3000;
  static constexpr int kMaxOpenConnections = 16;

  explicit SingleInstance(const QString& name, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Becomes the instance, or hands the (absolute) file names to it.
  Outcome Start(const QStringList& files, int timeoutMs = 2000);
  QString SocketPath() const { return path_; }
  // Why Start failed, for the user.
  QString ErrorText() const { return error_; }

 signals:
  // Another start asked this instance to come forward and open these files.
  void activationRequested(const QStringList& files);

 private:
  struct Listener;
  class Connection;
  Outcome HandOver(const QStringList& files, int timeoutMs, bool* refused);
  bool Listen();
  void StopListening();
  void OnConnection();
  void Accept(int descriptor);  // takes the descriptor
  void Read(Connection* connection);
  void Drop(Connection* connection);
  void ListenAgainIfClosed();
  QString path_;
  QString error_;
  std::unique_ptr<Listener> listener_;  // null while not listening
  QTimer* watch_ = nullptr;
  std::deque<Connection*> open_;  // connections that have not delivered their message yet
};

// The folder the instance's socket lives in (made when missing), or empty with *error set.
// Exposed for tests.
QString SingleInstanceFolder(const QString& name, QString* error);

}  // namespace platform
