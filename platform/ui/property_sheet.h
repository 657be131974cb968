// Property sheets: a dialog of pages on tabs with OK, Cancel and Apply. Pages are added per
// opening; a page may refuse to be left (OnKillActive) or to be shown (OnSetActive), and the
// tab then stays where it was. A page may hold an inner sheet (no buttons of its own), whose
// pages end the outer dialog through OuterSheet().
#pragma once
#include <vector>

#include <QDialog>
#include <QString>

class QTabWidget;
class QPushButton;

namespace platform {

class PropertySheet;

class PropertyPage : public QWidget {
 public:
  explicit PropertyPage(const QString& caption, QWidget* parent = nullptr);
  QString Caption() const { return caption_; }
  // The sheet the page sits in (null before it is added).
  PropertySheet* Sheet() const { return sheet_; }
  // Enables Apply.
  void SetModified(bool modified = true);

  virtual bool OnSetActive() { return true; }
  virtual bool OnKillActive() { return true; }
  virtual void OnOK() {}
  virtual void OnCancel() {}
  virtual bool OnApply() { return true; }

 private:
  friend class PropertySheet;
  QString caption_;
  PropertySheet* sheet_ = nullptr;
};

class PropertySheet : public QDialog {
 public:
  explicit PropertySheet(const QString& caption, QWidget* parent = nullptr, bool inner = false);

  void AddPage(PropertyPage* page);
  // Removes and deletes every page (a sheet whose pages are made for each opening).
  void RemovePages();
  // Takes one page out without deleting it: its owner deletes it later.
  void RemovePage(PropertyPage* page);
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  PropertyPage* GetPage(int index) const;
  PropertyPage* GetActivePage() const;
  int GetActiveIndex() const { return active_; }
  // Leaves the active page and shows another; false when either page refused. Asked while a
  // change of page is under way, the page is shown after it (false now).
  bool SetActivePage(int index);
  // With no page active and none being shown: the first page that agrees to be shown.
  void ActivateFirstPage();
  // A page is being left or shown (its reads may be pumping events now).
  bool PageChanging() const { return changing_; }
  bool IsInner() const { return inner_; }
  // The outermost sheet that holds this one (itself when it is not inner).
  PropertySheet* OuterSheet();
  int DoModal() { return exec(); }
  void EndDialog(int result) { done(result); }

  // The buttons, as a user presses them.
  void PressOK();
  void PressCancel();
  bool PressApply();
  QPushButton* ApplyButton() const { return apply_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void OnTabChanged(int index);
  QTabWidget* tabs_;
  QPushButton* apply_ = nullptr;
  std::vector<PropertyPage*> pages_;
  int active_ = -1;
  bool inner_;
  bool switching_ = false;
  bool changing_ = false;  // a page is being left or shown
  int pending_ = -1;       // the page asked for meanwhile
};

}  // namespace platform
