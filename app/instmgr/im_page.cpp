/*
 * Gives pages their placeholder line and a mode check shared by all of them; until SetModeCheck
 * installs one, InstrumentModeChanged returns false.
 */
#include "instmgr/im_page.h"

#include <QLabel>
#include <QVBoxLayout>

QLabel* MakePlaceholderLabel(QWidget* parent, const QString& caption) {
  auto* label = new QLabel(QString("%1 - not available yet").arg(caption), parent);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

namespace {
// Being local, the static is built on first use, so a check can be installed even during static
// initialisation.
CIMPage::ModeCheck& InstalledModeCheck() {
  static CIMPage::ModeCheck check;
  return check;
}
}  // namespace

void CIMPage::SetModeCheck(ModeCheck check) { InstalledModeCheck() = std::move(check); }

bool CIMPage::InstrumentModeChanged() {
  const ModeCheck& check = InstalledModeCheck();
  return check && check(true);
}

CIMPage::CIMPage(const QString& caption, int templateId) : platform::PropertyPage(caption), m_nTemplateId(templateId) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MakePlaceholderLabel(this, caption));
}
