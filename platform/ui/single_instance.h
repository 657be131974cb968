// One running instance per user: the first start listens on a local socket named after the
// program in the user's runtime folder ($XDG_RUNTIME_DIR, else the temporary folder with the
// user id); a later start hands its file names to the first (which comes forward and opens
// them) and ends. A socket left by a crashed instance is taken over. Two starts at the same
// moment are ordered by a lock file beside the socket.
#pragma once
#include <QObject>
#include <QStringList>

class QLocalServer;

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

  explicit SingleInstance(const QString& name, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Becomes the instance, or hands the (absolute) file names to it.
  Outcome Start(const QStringList& files, int timeoutMs = 2000);
  QString SocketPath() const { return path_; }

 signals:
  // Another start asked this instance to come forward and open these files.
  void activationRequested(const QStringList& files);

 private:
  Outcome HandOver(const QStringList& files, int timeoutMs, bool* refused);
  void OnConnection();
  QString path_;
  QLocalServer* server_ = nullptr;
};

}  // namespace platform
