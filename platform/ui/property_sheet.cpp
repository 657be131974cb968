#include "platform/ui/property_sheet.h"

#include <algorithm>
#include <utility>

#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace platform {

PropertyPage::PropertyPage(const QString& caption, QWidget* parent) : QWidget(parent), caption_(caption) {}

void PropertyPage::SetModified(bool modified) {
  if (sheet_ && sheet_->ApplyButton()) sheet_->ApplyButton()->setEnabled(modified);
  if (sheet_ && sheet_->IsInner())
    if (auto* outer = sheet_->OuterSheet(); outer && outer->ApplyButton()) outer->ApplyButton()->setEnabled(modified);
}

PropertySheet::PropertySheet(const QString& caption, QWidget* parent, bool inner)
    : QDialog(parent), tabs_(new QTabWidget(this)), inner_(inner) {
  // A dialog is always made a window of its own, whatever flags it is given: an inner sheet
  // is turned into a plain child of its page here, so it shows inside the page.
  if (inner) setWindowFlags(Qt::Widget);
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  if (!inner) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    apply_ = buttons->button(QDialogButtonBox::Apply);
    apply_->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &PropertySheet::PressOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &PropertySheet::PressCancel);
    connect(apply_, &QPushButton::clicked, this, &PropertySheet::PressApply);
    layout->addWidget(buttons);
  } else {
    layout->setContentsMargins(0, 0, 0, 0);
  }
  connect(tabs_, &QTabWidget::currentChanged, this, &PropertySheet::OnTabChanged);
}

void PropertySheet::AddPage(PropertyPage* page) {
  page->sheet_ = this;
  pages_.push_back(page);
  switching_ = true;
  tabs_->addTab(page, page->Caption());
  switching_ = false;
  if (isVisible()) ActivateFirstPage();
}

void PropertySheet::RemovePages() {
  switching_ = true;
  while (tabs_->count() > 0) tabs_->removeTab(0);
  switching_ = false;
  for (PropertyPage* page : pages_) delete page;
  pages_.clear();
  active_ = -1;
  pending_ = -1;
}

void PropertySheet::RemovePage(PropertyPage* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  const int index = static_cast<int>(it - pages_.begin());
  switching_ = true;
  tabs_->removeTab(index);
  switching_ = false;
  page->setParent(nullptr);
  page->sheet_ = nullptr;
  pages_.erase(it);
  if (active_ == index) active_ = -1;
  else if (active_ > index) --active_;
}

PropertyPage* PropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

PropertyPage* PropertySheet::GetActivePage() const { return GetPage(active_); }

PropertySheet* PropertySheet::OuterSheet() {
  PropertySheet* outer = this;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* s = dynamic_cast<PropertySheet*>(w)) outer = s;
  return outer;
}

bool PropertySheet::SetActivePage(int index) {
  PropertyPage* next = GetPage(index);
  if (!next) return false;
  // A page that talks to an instrument as it is left or shown pumps events while it waits. A
  // tab clicked, or a page asked for, meanwhile is shown once this change is over: two changes
  // woven into each other would leave a page shown that was never left (its timers running
  // behind another page) or one left twice.
  if (changing_) {
    pending_ = index;
    return false;
  }
  if (index == active_) return true;
  changing_ = true;
  const QPointer<PropertySheet> alive(this);  // a page's wait may end with the sheet gone
  PropertyPage* current = GetActivePage();
  const bool ok = (!current || current->OnKillActive()) && alive && next->OnSetActive();
  if (!alive) return false;
  if (ok) active_ = index;
  changing_ = false;
  switching_ = true;
  tabs_->setCurrentIndex(active_ < 0 ? index : active_);
  switching_ = false;
  if (const int asked = std::exchange(pending_, -1); asked >= 0 && asked != active_) SetActivePage(asked);
  return ok;
}

void PropertySheet::ActivateFirstPage() {
  // Not while a page is being shown: that page is the one the sheet opens on.
  const QPointer<PropertySheet> alive(this);
  for (int i = 0; alive && active_ < 0 && !changing_ && i < GetPageCount(); ++i) SetActivePage(i);
}

void PropertySheet::OnTabChanged(int index) {
  if (switching_) return;
  SetActivePage(index);
}

void PropertySheet::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  ActivateFirstPage();
}

void PropertySheet::keyPressEvent(QKeyEvent* e) {
  // Enter and Escape belong to the outer sheet: an inner sheet that handled them as a dialog
  // would close itself and leave its page empty.
  if (inner_) return QWidget::keyPressEvent(e);
  QDialog::keyPressEvent(e);
}

void PropertySheet::PressOK() {
  if (PropertyPage* p = GetActivePage(); p && !p->OnKillActive()) return;
  for (PropertyPage* p : pages_) p->OnOK();
  accept();
}

void PropertySheet::PressCancel() {
  for (PropertyPage* p : pages_) p->OnCancel();
  reject();
}

bool PropertySheet::PressApply() {
  if (PropertyPage* p = GetActivePage(); p && !p->OnKillActive()) return false;
  for (PropertyPage* p : pages_)
    if (!p->OnApply()) return false;
  if (apply_) apply_->setEnabled(false);
  return true;
}

}  // namespace platform
