// Documents and their templates. A document holds what one file holds, its path, its modified
// flag and its views (windows that show it; they belong to their frames, not to the
// document). A template ties a file type to the document class and the frame and view that
// show it; the document manager keeps the templates in registration order and the open
// documents (it owns them).
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

class DocTemplate;
class RecentFileList;

class Document : public QObject {
  Q_OBJECT
 public:
  // The question asked before a modified document closes: "Save changes to %1?".
  static constexpr int kIdpAskToSave = 61701;

  Document();
  ~Document() override;

  DocTemplate* Template() const { return template_; }
  const QString& PathName() const { return path_; }
  void SetPathName(const QString& path);
  const QString& Title() const { return title_; }
  void SetTitle(const QString& title);
  bool IsModified() const { return modified_; }
  void SetModifiedFlag(bool modified = true);

  // Views are the windows showing the document; closing the last one closes the document.
  // Closing the last view of a modified document first asks SaveModified; a No keeps the
  // window open.
  void AddView(QWidget* view);
  // A view that the document's own window closes along with it (a graph opened from it): it
  // is never asked about, and does not keep that window from asking.
  void AddDependentView(QWidget* view);
  void RemoveView(QWidget* view);
  std::vector<QWidget*> Views() const;

  virtual bool OnNewDocument();
  // Reads the file; false (after telling the user why) when it could not.
  virtual bool OnOpenDocument(const QString& path);
  virtual bool OnSaveDocument(const QString& path);
  // Asked before the document closes: when it is modified, "Save changes to <title>?" with
  // Yes, No and Cancel. Yes saves (DoFileSave); false (Cancel, or a save that failed or was
  // cancelled) keeps it open.
  virtual bool SaveModified();
  // The save of the question's Yes; the base saves under the document's path when it has one.
  virtual bool DoFileSave();
  // A file the program writes over again and again (a scratch container): a document opened
  // from it counts as modified until saved, and the file never enters the recent-file list.
  virtual bool IsScratchFile(const QString& path) const {
    (void)path;
    return false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void titleChanged(const QString& title);
  void modifiedChanged(bool modified);
  void lastViewClosed();

 private:
  friend class DocManager;
  DocTemplate* template_ = nullptr;
  QString path_, title_;
  bool modified_ = false;
  bool closing_ = false;  // the views are closed by the manager after its own question
  std::vector<QPointer<QWidget>> views_;
};

// One document type. The document string holds, separated by "\n": window title, document
// name, new-file name, filter name, filter extension, file-type id, file-type name.
class DocTemplate {
 public:
  using DocumentFactory = std::function<std::unique_ptr<Document>()>;
  // Makes the frame with its view for a document (may return null where no window is wanted).
  using FrameFactory = std::function<QWidget*(Document&)>;

  DocTemplate(int resourceId, const QString& docString, DocumentFactory makeDocument, FrameFactory makeFrame);

  int ResourceId() const { return id_; }
  // Field n of the document string (empty when absent).
  QString GetDocString(int field) const;
  enum Field { WindowTitle, DocName, FileNewName, FilterName, FilterExt, RegFileTypeId, RegFileTypeName };
  bool HasFileType() const { return !GetDocString(FilterName).isEmpty() && !GetDocString(FilterExt).isEmpty(); }
  // The extension (".norvdl") matches, ignoring case.
  bool MatchesFile(const QString& path) const;

  std::unique_ptr<Document> CreateDocument() const { return makeDocument_ ? makeDocument_() : nullptr; }
  QWidget* CreateFrame(Document& doc) const { return makeFrame_ ? makeFrame_(doc) : nullptr; }

 private:
  int id_;
  QStringList fields_;
  DocumentFactory makeDocument_;
  FrameFactory makeFrame_;
};

// The filters of a file dialog: one "Name (*.ext)" per template with a file type (or only the
// given one), then the all-files filter; the first template gives the default extension.
struct FileFilters {
  QStringList filters;
  QString defaultSuffix;  // without the dot
};

class DocManager : public QObject {
  Q_OBJECT
 public:
  explicit DocManager(QObject* parent = nullptr);
  ~DocManager() override;

  DocTemplate* AddTemplate(std::unique_ptr<DocTemplate> t);
  const std::vector<std::unique_ptr<DocTemplate>>& Templates() const { return templates_; }
  DocTemplate* FindTemplate(int resourceId) const;
  // The template whose extension the file has, else the first one with a file type.
  DocTemplate* TemplateForFile(const QString& path) const;
  FileFilters Filters(const DocTemplate* only, const QString& allFilesFilter) const;

  void SetRecentFiles(RecentFileList* recent) { recent_ = recent; }

  // Opens the file as a document of its template, or brings forward the document that already
  // shows it; null (after a message) when it could not.
  Document* OpenDocumentFile(const QString& path);
  // Opens the file as a new document of the template even when a document already shows it
  // (a download writes its container under the same name each time); null when it could not.
  Document* OpenNewDocumentFile(DocTemplate* t, const QString& path);
  // A new empty document of the template.
  Document* OpenNewDocument(DocTemplate* t);
  std::vector<Document*> Documents() const;
  // Closes the document (its views too) when SaveModified allows it.
  bool CloseDocument(Document* doc);
  bool CloseAll();

 signals:
  void documentOpened(platform::Document* doc, QWidget* frame);

 private:
  Document* Adopt(std::unique_ptr<Document> doc, DocTemplate* t);
  std::vector<std::unique_ptr<DocTemplate>> templates_;
  std::vector<std::unique_ptr<Document>> documents_;
  RecentFileList* recent_ = nullptr;
};

// The message shown when a file cannot be opened at all.
constexpr int kIdpFailedToOpenDoc = 61700;

}  // namespace platform
