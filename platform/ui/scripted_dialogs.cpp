/*
 * Answers dialog requests from prepared rules and queues instead of showing windows, and records
 * what was asked. Message boxes search the rules in the order they were added, while file, folder
 * and print requests take the front of their own queue. A request that finds no prepared answer is
 * recorded with scripted left false, which is what Unexpected picks out. Nothing waits for an
 * answer, so the script has to be set up before the code that asks runs.
 */
#include "platform/ui/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

namespace platform {

void ScriptedDialogServices::AnswerText(const QString& contains, int answer, int times) {
  rules_.push_back({contains, 0, answer, times});
}
void ScriptedDialogServices::AnswerId(int stringId, int answer, int times) {
  // An id of 0 would turn this into a text rule with an empty text, which matches any message.
  rules_.push_back({{}, stringId, answer, times});
}
void ScriptedDialogServices::AnswerFile(const QString& path, int filter) { files_.push_back({path, filter}); }
// The empty entry holds a place in the queue, so a cancel can come between two chosen files. A
// queue that has run out cancels as well, but counts as unexpected.
void ScriptedDialogServices::CancelFile() { files_.push_back({}); }
void ScriptedDialogServices::AnswerFolder(const QString& path) { folders_.push_back({path, 0}); }
void ScriptedDialogServices::AnswerPrint(const QString& pdfPath) { prints_.push_back({pdfPath, 0}); }
void ScriptedDialogServices::CancelPrint() { prints_.push_back({}); }

std::vector<AskedDialog> ScriptedDialogServices::Unexpected() const {
  std::vector<AskedDialog> out;
  for (const auto& a : asked_)
    if (!a.scripted) out.push_back(a);
  return out;
}

QStringList ScriptedDialogServices::MessageTexts() const {
  QStringList out;
  for (const auto& a : asked_)
    if (a.kind == AskedDialog::Message) out << a.text;
  return out;
}

int ScriptedDialogServices::Message(const MessageRequest& request) {
  AskedDialog a;
  a.kind = AskedDialog::Message;
  a.text = request.text;
  a.caption = request.caption;
  a.type = request.type;
  a.stringId = request.stringId;
  a.helpId = request.helpId;
  a.timeoutSeconds = request.timeoutSeconds;
  // Stands unless a rule below matches.
  a.answer = HarmlessAnswer(request.type);
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    // A rule with a string id ignores the text, even when the message has no id of its own.
    bool match = it->stringId ? it->stringId == request.stringId : request.text.contains(it->contains);
    if (!match) continue;
    a.answer = it->answer;
    a.scripted = true;
    // With times 2 the count goes 2, 1, 0 and the rule is erased at the second match; a rule that
    // starts at 0 never counts down and stays. The erase invalidates the iterator, so the loop has
    // to end right after it.
    if (it->remaining > 0 && --it->remaining == 0) rules_.erase(it);
    break;
  }
  asked_.push_back(a);
  return a.answer;
}

FileAnswer ScriptedDialogServices::GetFileName(const FileRequest& request) {
  AskedDialog a;
  a.kind = request.open ? AskedDialog::OpenFile : AskedDialog::SaveFile;
  a.text = request.title;
  a.folder = request.folder;
  a.filters = request.filters;
  FileAnswer answer;
  if (!files_.empty()) {
    answer.path = files_.front().path;
    answer.filter = files_.front().filter;
    files_.pop_front();
    a.scripted = true;
  }
  a.answer = answer.path.isEmpty() ? 0 : 1;
  a.answerText = answer.path;
  asked_.push_back(a);
  return answer;
}

QString ScriptedDialogServices::BrowseFolder(const QString& title, const QString& start, QWidget*) {
  AskedDialog a;
  a.kind = AskedDialog::Folder;
  a.text = title;
  a.folder = start;
  if (!folders_.empty()) {
    a.answerText = folders_.front().path;
    folders_.pop_front();
    a.scripted = true;
  }
  a.answer = a.answerText.isEmpty() ? 0 : 1;
  asked_.push_back(a);
  return a.answerText;
}

bool ScriptedDialogServices::PrintDialog(QPrinter& printer, bool pageSetupOnly, QWidget*) {
  AskedDialog a;
  a.kind = pageSetupOnly ? AskedDialog::PageSetup : AskedDialog::Print;
  if (!prints_.empty()) {
    a.answerText = prints_.front().path;
    prints_.pop_front();
    a.scripted = true;
  }
  a.answer = a.answerText.isEmpty() ? 0 : 1;
  // A page set-up uses up an entry of the same queue as a print, but leaves the printer's output
  // as it was.
  if (a.answer && !pageSetupOnly) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(a.answerText);
  }
  asked_.push_back(a);
  return a.answer != 0;
}

void ScriptedDialogServices::PrintPreview(QPrinter& printer, const PreviewPainter& paint, QWidget*) {
  AskedDialog a;
  a.kind = AskedDialog::Preview;
  a.scripted = true;
  // Lives until the function returns, so the temporary PDF is still there while paint runs and is
  // removed afterwards.
  QTemporaryDir scratch;
  QString file = previewFile_.isEmpty() ? QDir(scratch.path()).filePath("preview.pdf") : previewFile_;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  paint(&printer);
  // Left empty for a temporary file, which is gone by the time the record is read.
  a.answerText = previewFile_;
  a.answer = 1;
  asked_.push_back(a);
}

bool ScriptedDialogServices::OpenUrl(const QUrl& url) {
  AskedDialog a;
  a.kind = AskedDialog::Url;
  a.text = url.toString();
  a.scripted = true;
  // No browser is opened; the caller gets the result set beforehand, true by default.
  a.answer = openUrlResult_ ? 1 : 0;
  asked_.push_back(a);
  return openUrlResult_;
}

}  // namespace platform
