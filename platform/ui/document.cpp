#include "platform/ui/document.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/recent_files.h"

namespace platform {
namespace {

// The framework's own texts.
const StringResource kFrameworkStrings[] = {
    {61440, "Open"},
    {61441, "Save As"},
    {61442, "All Files (*.*)"},
    {kIdpFailedToOpenDoc, "Failed to open document."},
    {Document::kIdpAskToSave, "Save changes to %1?"},
};
const StringTableRegistrar registrar(kFrameworkStrings, sizeof kFrameworkStrings / sizeof kFrameworkStrings[0]);

// Why a file cannot be opened for reading, in the system's words; empty when it can.
QString WhyNotReadable(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

// --- Document ---

namespace {
constexpr char kDependentView[] = "platformDependentView";
bool IsDependent(const QObject* view) { return view->property(kDependentView).toBool(); }
}  // namespace

Document::Document() = default;
Document::~Document() = default;

void Document::SetPathName(const QString& path) {
  path_ = QFileInfo(path).absoluteFilePath();
  SetTitle(QFileInfo(path).fileName());
}

void Document::SetTitle(const QString& title) {
  if (title_ == title) return;
  title_ = title;
  emit titleChanged(title_);
}

void Document::SetModifiedFlag(bool modified) {
  if (modified_ == modified) return;
  modified_ = modified;
  emit modifiedChanged(modified_);
}

void Document::AddView(QWidget* view) {
  views_.emplace_back(view);
  view->installEventFilter(this);
  // Removed by identity: while `destroyed` runs, the view's own QPointer is still set.
  const QObject* gone = view;
  connect(view, &QObject::destroyed, this, [this, gone] {
    views_.erase(std::remove_if(views_.begin(), views_.end(),
                                [gone](const QPointer<QWidget>& v) { return v.isNull() || v.data() == gone; }),
                 views_.end());
    if (views_.empty()) {
      emit lastViewClosed();
      return;
    }
    // The document's own windows are gone: the views that went with them go too (asked
    // already), and the last of them closes the document.
    for (const QPointer<QWidget>& v : views_)
      if (v && !IsDependent(v)) return;
    closing_ = true;
    const std::vector<QPointer<QWidget>> dependents = views_;
    for (const QPointer<QWidget>& v : dependents)
      if (v) {
        v->close();
        v->deleteLater();
      }
  });
}

void Document::RemoveView(QWidget* view) {
  if (view) view->removeEventFilter(this);
  views_.erase(std::remove(views_.begin(), views_.end(), QPointer<QWidget>(view)), views_.end());
}

std::vector<QWidget*> Document::Views() const {
  std::vector<QWidget*> out;
  for (const auto& v : views_)
    if (v) out.push_back(v);
  return out;
}

void Document::AddDependentView(QWidget* view) {
  view->setProperty(kDependentView, true);
  AddView(view);
}

bool Document::eventFilter(QObject* watched, QEvent* event) {
  // The question comes before the window goes: once the last view is destroyed the document
  // could no longer stay open.
  if (event->type() == QEvent::Close && !closing_ && !IsDependent(watched)) {
    bool othersStay = false;
    for (QWidget* v : Views())
      if (v != watched && !IsDependent(v)) othersStay = true;
    if (!othersStay && !SaveModified()) {
      event->ignore();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

bool Document::SaveModified() {
  if (!IsModified()) return true;
  QString name = title_;
  if (name.isEmpty() && template_) name = template_->GetDocString(DocTemplate::DocName);
  const QString text = QString::fromStdU16String(LoadResString(kIdpAskToSave)).arg(name);
  switch (MessageBoxText(text, QString(), MB_YESNOCANCEL | MB_ICONWARNING)) {
    case IDYES: return DoFileSave();
    case IDNO: return true;
    default: return false;
  }
}

bool Document::DoFileSave() { return !path_.isEmpty() && OnSaveDocument(path_); }

bool Document::OnNewDocument() {
  path_.clear();
  SetModifiedFlag(false);
  return true;
}

bool Document::OnOpenDocument(const QString&) { return false; }
bool Document::OnSaveDocument(const QString&) { return false; }

// --- DocTemplate ---

DocTemplate::DocTemplate(int resourceId, const QString& docString, DocumentFactory makeDocument, FrameFactory makeFrame)
    : id_(resourceId),
      fields_(docString.split('\n')),
      makeDocument_(std::move(makeDocument)),
      makeFrame_(std::move(makeFrame)) {}

QString DocTemplate::GetDocString(int field) const { return field >= 0 && field < fields_.size() ? fields_[field] : QString(); }

bool DocTemplate::MatchesFile(const QString& path) const {
  QString ext = GetDocString(FilterExt);
  return !ext.isEmpty() && path.endsWith(ext, Qt::CaseInsensitive);
}

// --- DocManager ---

DocManager::DocManager(QObject* parent) : QObject(parent) {}
DocManager::~DocManager() = default;

DocTemplate* DocManager::AddTemplate(std::unique_ptr<DocTemplate> t) {
  templates_.push_back(std::move(t));
  return templates_.back().get();
}

DocTemplate* DocManager::FindTemplate(int resourceId) const {
  for (const auto& t : templates_)
    if (t->ResourceId() == resourceId) return t.get();
  return nullptr;
}

DocTemplate* DocManager::TemplateForFile(const QString& path) const {
  for (const auto& t : templates_)
    if (t->MatchesFile(path)) return t.get();
  for (const auto& t : templates_)
    if (t->HasFileType()) return t.get();
  return nullptr;
}

FileFilters DocManager::Filters(const DocTemplate* only, const QString& allFilesFilter) const {
  FileFilters out;
  auto add = [&](const DocTemplate* t) {
    if (!t->HasFileType()) return;
    QString ext = t->GetDocString(DocTemplate::FilterExt);
    QString name = t->GetDocString(DocTemplate::FilterName);
    // The name normally shows its pattern already; Qt takes the pattern from the parentheses.
    out.filters << (name.contains('(') ? name : QString("%1 (*%2)").arg(name, ext));
    if (out.defaultSuffix.isEmpty()) out.defaultSuffix = ext.mid(ext.startsWith('.') ? 1 : 0);
  };
  if (only) add(only);
  else
    for (const auto& t : templates_) add(t.get());
  out.filters << allFilesFilter;
  return out;
}

Document* DocManager::Adopt(std::unique_ptr<Document> doc, DocTemplate* t) {
  doc->template_ = t;
  Document* raw = doc.get();
  documents_.push_back(std::move(doc));
  connect(raw, &Document::lastViewClosed, this, [this, raw] { CloseDocument(raw); });
  QWidget* frame = t->CreateFrame(*raw);
  if (frame) {
    frame->setAttribute(Qt::WA_DeleteOnClose);
    raw->AddView(frame);
  }
  // Those told of the document place its window (into the main window's work area) before it
  // is shown: shown first, it would be made a window of its own and at once unmade again.
  emit documentOpened(raw, frame);
  if (frame) frame->show();
  return raw;
}

Document* DocManager::OpenDocumentFile(const QString& path) {
  QString absolute = QFileInfo(path).absoluteFilePath();
  // The same file under another name (a link to it, a linked folder) is the same document: a
  // second one would save over the first one's edits.
  const QString canonical = QFileInfo(absolute).canonicalFilePath();
  for (const auto& d : documents_) {
    if (d->PathName() != absolute &&
        (canonical.isEmpty() || QFileInfo(d->PathName()).canonicalFilePath() != canonical))
      continue;
    auto views = d->Views();
    if (!views.empty()) {
      QWidget* frame = views.front()->window();
      frame->raise();
      frame->activateWindow();
    }
    return d.get();
  }
  return OpenNewDocumentFile(TemplateForFile(path), path);
}

Document* DocManager::OpenNewDocumentFile(DocTemplate* t, const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  QFileInfo info(path);
  // A folder goes on to its document: a download folder has a type of its own, and the
  // document says what it makes of it.
  // A file that does not open (gone since, or no document) leaves the recent-file list: its
  // entry could only fail again.
  if (!t || !info.exists() || !info.isReadable()) {
    // The framework's words, then which file and the system's reason: a file gone from its
    // place (moved, deleted, its folder renamed) is said as such.
    MessageRequest r;
    r.text = Q(LoadResString(kIdpFailedToOpenDoc));
    const QString why = t ? WhyNotReadable(absolute) : QString();
    if (!why.isEmpty()) r.text += QStringLiteral("\n\n%1\n%2").arg(QDir::toNativeSeparators(absolute), why);
    r.type = MB_OK | MB_ICONWARNING;
    r.stringId = kIdpFailedToOpenDoc;
    Dialogs().Message(r);
    if (recent_) recent_->Remove(absolute);
    return nullptr;
  }
  std::unique_ptr<Document> doc = t->CreateDocument();
  if (!doc || !doc->OnOpenDocument(absolute)) {
    if (recent_) recent_->Remove(absolute);
    return nullptr;
  }
  doc->SetPathName(absolute);
  // A scratch file is written over by the next download or import: what was opened from it
  // is kept only by a save, and its name in the list would later open something else.
  const bool scratch = doc->IsScratchFile(absolute);
  doc->SetModifiedFlag(scratch);
  if (recent_ && !scratch) recent_->Add(absolute);
  return Adopt(std::move(doc), t);
}

Document* DocManager::OpenNewDocument(DocTemplate* t) {
  if (!t) return nullptr;
  std::unique_ptr<Document> doc = t->CreateDocument();
  if (!doc || !doc->OnNewDocument()) return nullptr;
  return Adopt(std::move(doc), t);
}

std::vector<Document*> DocManager::Documents() const {
  std::vector<Document*> out;
  for (const auto& d : documents_) out.push_back(d.get());
  return out;
}

bool DocManager::CloseDocument(Document* doc) {
  auto it = std::find_if(documents_.begin(), documents_.end(), [doc](const auto& d) { return d.get() == doc; });
  if (it == documents_.end()) return true;
  if (!doc->Views().empty() && !doc->SaveModified()) return false;
  std::unique_ptr<Document> owned = std::move(*it);
  documents_.erase(it);
  owned->disconnect(this);
  owned->closing_ = true;  // asked already
  for (QWidget* v : owned->Views()) {
    owned->RemoveView(v);
    v->close();  // the view's own window: a sub-window is not a top-level one
  }
  owned.release()->deleteLater();
  return true;
}

bool DocManager::CloseAll() {
  for (Document* d : Documents())
    if (!CloseDocument(d)) return false;
  return true;
}

}  // namespace platform
