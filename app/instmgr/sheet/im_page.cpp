/*
 * Gates page activation on one mode check shared by all pages. InputHeld greys a page for a scope
 * and then restores its state and focus. LinkFoundGone judges a failed request and reports a lost
 * link through the sheet that IMSheet finds.
 */
#include "instmgr/sheet/im_page.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "instmgr/sheet/im_property_sheet.h"

QLabel* MakePlaceholderLabel(QWidget* parent, const QString& caption) {
  auto* label = new QLabel(QString("%1 - not available yet").arg(caption), parent);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

namespace {
CIMPage::ModeCheck& InstalledModeCheck() {
  static CIMPage::ModeCheck check;
  return check;
}
}  // namespace

void CIMPage::SetModeCheck(ModeCheck check) { InstalledModeCheck() = std::move(check); }

bool CIMPage::InstrumentModeChanged() {
  const ModeCheck& check = InstalledModeCheck();
  // An empty check counts as unchanged; calling it would throw.
  return check && check(true);
}

CIMPage::CIMPage(const QString& caption, int templateId, bool placeholder)
    : platform::PropertyPage(caption), m_nTemplateId(templateId) {
  if (!placeholder) return;
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MakePlaceholderLabel(this, caption));
}

CIMPropertySheet* CIMPage::IMSheet() const {
  return Sheet() ? dynamic_cast<CIMPropertySheet*>(Sheet()->OuterSheet()) : nullptr;
}

CIMPage::InputHeld::InputHeld(CIMPage* page) : page_(page), wasEnabled_(page->isEnabled()) {
  QWidget* focus = QApplication::focusWidget();
  // Noted before disabling, which takes the focus away.
  if (focus && page_->isAncestorOf(focus)) focus_ = focus;
  page_->setEnabled(false);
}

CIMPage::InputHeld::~InputHeld() {
  // Enabled before the focus returns, since a disabled widget cannot take it; QPointer covers a
  // control deleted meanwhile.
  page_->setEnabled(wasEnabled_);
  if (focus_ && focus_->isVisible() && focus_->isEnabled()) focus_->setFocus();
}

bool CIMPage::LinkFoundGone(CNorvCommMngr* comm) {
  if (!comm || comm->Downloading() || comm->CheckLink()) return false;
  // Read after CheckLink, so busy here means the test could not run, not that the link is dead.
  if (comm->LastResult() == comm::kCommBusy) return false;  // another request held the link
  if (const enumConnectMode type = comm->GetConnectionType(); type == CONNECT_IPSBC || type == CONNECT_USB)
    if (CIMPropertySheet* sheet = IMSheet()) sheet->ReportLinkLost();
  return true;
}

bool CIMPage::OnSetActive() { return !InstrumentModeChanged(); }
