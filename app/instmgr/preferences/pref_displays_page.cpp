/*
 * Edits the start-up tab and three display masks of the preferences record through two tab lists
 * and a checkable page list. Update copies the record into members, asks the instrument for its
 * option mask and picks the page table; Show and FillPages build the lists from those members.
 * User changes go to the members and on to the record at once, and Collect writes the same members
 * again. List items hold an index into m_table, so a new table needs the items rebuilt.
 */
#include "instmgr/preferences/pref_displays_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "config/config_context.h"
#include "platform/ui/dialog_services.h"

CIMPrefDisplaysPage::CIMPrefDisplaysPage() : CIMPrefSubPage("Displays", IDD) {
  auto* top = static_cast<QVBoxLayout*>(layout());
  auto* form = new QFormLayout;
  m_startup = new QComboBox(this);
  form->addRow("Startup Tab", m_startup);
  top->addLayout(form);
  auto* pages = new QGroupBox("Pages", this);
  auto* pagesLayout = new QVBoxLayout(pages);
  m_tab = new QComboBox(pages);
  m_pages = new QListWidget(pages);
  auto* note = new QLabel(
      "Select a tab in the drop-down list, then select which of the pages under that tab you would like to turn on "
      "in the instrument.",
      pages);
  note->setWordWrap(true);
  pagesLayout->addWidget(m_tab);
  pagesLayout->addWidget(m_pages);
  pagesLayout->addWidget(note);
  top->addWidget(pages);
  // QComboBox emits activated only for a user's choice, so the filling and index changes in Show
  // do not write to the record.
  connect(m_startup, &QComboBox::activated, this, [this] {
    if (!m_pRecord || SelectedData(m_startup) < 0) return;
    m_startupTab = SelectedData(m_startup);
    Write(m_pRecord->StartupTab, m_startupTab);
  });
  connect(m_tab, &QComboBox::activated, this, [this] { ChooseTab(SelectedData(m_tab)); });
  connect(m_pages, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { OnPageChanged(item); });
}

void CIMPrefDisplaysPage::Update() {
  if (!m_pRecord) return;
  // Zero stays when there is no manager or the query fails; DisplayTabs then gives only Live,
  // Overall and Session Log.
  m_optionMask = 0;
  if (CNorvCommMngr* m = m_pRecord->CommMngr) {
    DWORD mask = 0;
    if (m->GetOptionMask(&mask, TRUE)) m_optionMask = mask;
  }
  m_table = DisplayPageTable(GetConfigContext().IsQ47());
  m_startupTab = m_listTab = m_pRecord->StartupTab;
  for (int g = 0; g < 3; ++g) m_pageMask[g] = m_pRecord->DisplayOptions[g];
  Show();
}

void CIMPrefDisplaysPage::Show() {
  std::vector<std::pair<QString, int>> tabs;
  for (const DisplayTab& t : DisplayTabs(m_optionMask)) tabs.push_back({t.text, t.code});
  FillCombo(m_startup, tabs, m_startupTab);
  FillCombo(m_tab, tabs, m_listTab);
  // A stored tab that is not offered shows the first one; the record keeps its value.
  if (m_startup->currentIndex() < 0) m_startup->setCurrentIndex(0);
  // m_listTab has to follow the tab shown, because FillPages filters the rows by it.
  if (m_tab->currentIndex() < 0) {
    m_tab->setCurrentIndex(0);
    m_listTab = SelectedData(m_tab);
  }
  FillPages();
}

void CIMPrefDisplaysPage::ChooseTab(int32_t code) {
  if (code < 0) return;
  m_listTab = code;
  FillPages();
}

void CIMPrefDisplaysPage::FillPages() {
  // Adding items and setting their check state emits itemChanged; unblocked, this would enter
  // OnPageChanged, which writes the record and calls FillPages again.
  m_pages->blockSignals(true);
  m_pages->clear();
  const int32_t tact = m_pRecord ? m_pRecord->TactEnable : 0;
  for (size_t k = 0; k < m_table.size(); ++k) {
    const DisplayPageRow& row = m_table[k];
    if (row.tab != m_listTab || !DisplayPageOffered(row.page, m_optionMask, tact)) continue;
    auto* item = new QListWidgetItem(row.label, m_pages);
    item->setData(Qt::UserRole, static_cast<int>(k));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(DisplayPageOn(row, m_pageMask) ? Qt::Checked : Qt::Unchecked);
  }
  m_pages->blockSignals(false);
}

// Example: page 34 is group 2, bit 0x1, so unchecking it clears 0x1 in m_pageMask[1] and leaves
// the other bits alone.
void CIMPrefDisplaysPage::Apply(QListWidgetItem* item) {
  const DisplayPageRow& row = m_table[static_cast<size_t>(item->data(Qt::UserRole).toInt())];
  uint32_t& mask = reinterpret_cast<uint32_t&>(m_pageMask[row.group - 1]);
  if (item->checkState() == Qt::Checked) mask |= row.bit;
  else mask &= ~row.bit;
}

void CIMPrefDisplaysPage::OnPageChanged(QListWidgetItem* item) {
  if (!m_pRecord || m_table.empty() || !item) return;
  Apply(item);
  // The rule holds for each tab, counting only the pages listed now. Unchecking the last one turns
  // on the first in the list, which may be the same page.
  bool any = false;
  for (int r = 0; r < m_pages->count(); ++r) any = any || m_pages->item(r)->checkState() == Qt::Checked;
  if (!any && m_pages->count() > 0) {
    QListWidgetItem* first = m_pages->item(0);
    platform::MessageBoxText(QString("At least one option must be selected.\n'%1' will be enabled").arg(first->text()));
    // Blocked so that the new check does not re-enter this handler; the mask is therefore updated
    // by calling Apply directly.
    m_pages->blockSignals(true);
    first->setCheckState(Qt::Checked);
    m_pages->blockSignals(false);
    Apply(first);
  }
  for (int g = 0; g < 3; ++g) m_pRecord->DisplayOptions[g] = m_pageMask[g];
  m_pRecord->Modified = 1;
  // Pages sharing a bit follow at once.
  FillPages();
}

// Needs an earlier Update: until then m_startupTab is -1 and the masks are zero.
void CIMPrefDisplaysPage::Collect() {
  if (!m_pRecord) return;
  Write(m_pRecord->StartupTab, m_startupTab);
  for (int g = 0; g < 3; ++g) Write(m_pRecord->DisplayOptions[g], m_pageMask[g]);
}
