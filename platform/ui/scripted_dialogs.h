// Dialog services for tests: answers from a script, by message text or string id, and a
// record of everything that was asked, in order. A question nobody scripted gets the harmless
// answer (IDOK for MB_OK, IDNO for yes/no, IDCANCEL where Cancel is offered; a cancelled file,
// folder or print dialog) and is listed by Unexpected().
#pragma once
#include <deque>
#include <vector>

#include "platform/ui/dialog_services.h"

namespace platform {

struct AskedDialog {
  enum Kind { Message, OpenFile, SaveFile, Folder, Print, PageSetup, Preview, Url };
  Kind kind = Message;
  QString text;       // message text, dialog title or URL
  QString caption;
  unsigned type = 0;  // MB_* of a message box
  int stringId = 0;
  int helpId = 0;
  int timeoutSeconds = 0;
  QString folder;     // start folder of a file or folder dialog
  QStringList filters;
  int answer = 0;     // the button of a message box; 1/0 for the others
  QString answerText; // the path chosen
  bool scripted = false;
};

class ScriptedDialogServices : public DialogServices {
 public:
  // Message boxes: the first matching rule answers; `times` questions (0: every one).
  void AnswerText(const QString& contains, int answer, int times = 1);
  void AnswerId(int stringId, int answer, int times = 1);
  // File, folder and print dialogs answer from queues, in order.
  void AnswerFile(const QString& path, int filter = 0);
  void CancelFile();
  void AnswerFolder(const QString& path);
  // Accepts the next print (or page set-up) dialog, printing into this PDF file.
  void AnswerPrint(const QString& pdfPath);
  void CancelPrint();
  // A preview draws into this PDF file (else into a temporary one that is removed).
  void SetPreviewFile(const QString& pdfPath) { previewFile_ = pdfPath; }
  void SetOpenUrlResult(bool ok) { openUrlResult_ = ok; }

  const std::vector<AskedDialog>& Asked() const { return asked_; }
  std::vector<AskedDialog> Unexpected() const;
  // The texts of the message boxes asked so far.
  QStringList MessageTexts() const;
  void Clear() { asked_.clear(); }

  int Message(const MessageRequest& request) override;
  FileAnswer GetFileName(const FileRequest& request) override;
  QString BrowseFolder(const QString& title, const QString& start, QWidget* parent) override;
  bool PrintDialog(QPrinter& printer, bool pageSetupOnly, QWidget* parent) override;
  void PrintPreview(QPrinter& printer, const PreviewPainter& paint, QWidget* parent) override;
  bool OpenUrl(const QUrl& url) override;

 private:
  struct Rule {
    QString contains;
    int stringId = 0;
    int answer = 0;
    int remaining = 0;  // 0: unlimited
  };
  struct Path {
    QString path;  // empty: cancel
    int filter = 0;
  };
  std::vector<Rule> rules_;
  std::deque<Path> files_, folders_, prints_;
  QString previewFile_;
  bool openUrlResult_ = true;
  std::vector<AskedDialog> asked_;
};

}  // namespace platform
