/*
 * Puts the stored sets in a drop-down list above an inner sheet of sub-pages, which all edit one
 * working record held by the container. A pick or a button press goes to a handler, which calls
 * the container; after choosing, saving or deleting, the sub-pages and the list are refreshed from
 * what the container holds. Values typed on a sub-page enter the record only at a collect pass, so
 * saving, uploading and leaving the page collect first. Refreshing and collecting cover the pages
 * that AddPreferenceSubPages added, so that call belongs before the first activation.
 */
#include "instmgr/preferences/preferences_page.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/validated_edit.h"
#include "comm/comm_request.h"
#include "config/config_context.h"
#include "config/config_dialogs.h"
#include "config/instrument_exchange.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "instmgr/preferences/pref_communications_page.h"
#include "instmgr/preferences/pref_displays_page.h"
#include "instmgr/preferences/pref_general_page.h"
#include "instmgr/preferences/pref_logic_io_page.h"
#include "instmgr/preferences/pref_power_lock_page.h"
#include "instmgr/preferences/pref_ref_spectra_page.h"
#include "instmgr/preferences/pref_system_page.h"
#include "platform/uihook.h"

namespace {


// Without an application object the path is empty, and the container then skips the takeover of an
// older file.
std::filesystem::path ProgramFolder() {
  return QCoreApplication::instance() ? std::filesystem::path(QCoreApplication::applicationDirPath().toStdString())
                                      : std::filesystem::path();
}

}  // namespace

CIMPreferencesPage::CIMPreferencesPage(std::filesystem::path folder, std::filesystem::path oldFolder)
    : CIMPage("System", IDD),  // the tab reads "System"
      m_container(std::make_unique<PreferencesContainer>(GetConfigContext().InstrumentFamily(), std::move(folder),
                                                         oldFolder.empty() ? ProgramFolder() : oldFolder)),
      m_pInner(new platform::PropertySheet("Preferences", this, true)),
      m_general(new CIMPrefPreferencesPage),
      m_system(new CIMPrefSystemPage),
      m_communications(new CIMPrefCommunicationsPage) {
  // The page's controls replace the base's placeholder line.
  while (QLayoutItem* item = layout()->takeAt(0)) {
    // takeAt hands the item over, so both the widget and the layout item are freed here; the
    // widget goes first because it is reached through the item.
    delete item->widget();
    delete item;
  }
  auto* stored = new QGroupBox("Stored Preferences", this);
  auto* row = new QHBoxLayout(stored);
  m_list = new QComboBox(stored);
  m_save = new QPushButton("&Save", stored);
  m_delete = new QPushButton("&Delete", stored);
  m_upload = new QPushButton("&Upload Preferences", this);
  row->addWidget(m_list, 1);
  row->addWidget(m_save);
  row->addWidget(m_delete);
  // Relies on the base page having installed a QVBoxLayout.
  auto* top = static_cast<QVBoxLayout*>(layout());
  top->addWidget(stored);
  top->addWidget(m_pInner, 1);
  top->addWidget(m_upload, 0, Qt::AlignRight);
  // QComboBox sends activated only for the user's picks, so setting the index in code does not
  // start a choice.
  connect(m_list, &QComboBox::activated, this, [this](int r) { OnChoose(r); });
  connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
  connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(m_upload, &QPushButton::clicked, this, [this] { OnUpload(); });
  m_container->collectSubPages = [this] { CollectSubPages(); };
  // Sub-pages not added stay children of this page (the inner sheet takes the added ones and
  // deletes them with its pages).
  for (QWidget* page : {static_cast<QWidget*>(m_general), static_cast<QWidget*>(m_system),
                        static_cast<QWidget*>(m_communications)}) {
    page->setParent(this);
    page->hide();
  }
}

CIMPreferencesPage::~CIMPreferencesPage() = default;

void CIMPreferencesPage::AddPreferenceSubPages() {
  const ConfigContext& ctx = GetConfigContext();
  // The sub-pages are handed this address once. It stays good because the container assigns into
  // its one working record and does not replace the object.
  CConfigPreferences* record = &m_container->Working();
  DWORD mask = 0;
  if (CNorvCommMngr* m = ctx.CommMngr()) m->GetOptionMask(&mask, TRUE);
  // Looks settingsRecord up at each call, so it may be set after the sub-pages are added.
  auto settings = [this] { return settingsRecord ? settingsRecord() : nullptr; };
  m_system->settingsRecord = settings;
  m_communications->settingsRecord = settings;
  // The Communications page gets the mask (and its pointers) even where it is not added.
  m_communications->SetOptionMask(mask);
  m_communications->SetRecord(record, this);
  auto add = [&](CIMPrefSubPage* page) {
    page->SetRecord(record, this);
    m_pInner->AddPage(page);
    m_added.push_back(page);
  };
  add(m_general);
  add(new CIMPrefPowerLockPage);
  add(m_system);
  if (ctx.InstrumentMode() == 0 && (ctx.IsQ47FirmwareAtLeast(1.062f) || ctx.IsVyxFirmwareAtLeast(1.299f)))
    add(new CIMPrefDisplaysPage);
  // Either low bit is enough: mask 0x2 adds the page, mask 0x4 does not. With no communications
  // manager the mask stays 0 and the page is left out.
  if ((ctx.IsQ47FirmwareAtLeast(1.2f) || ctx.IsVyxFirmwareAtLeast(1.3f)) && (mask & 0x3)) {
    auto* spectra = new CIMPrefRefSpectraPage;
    spectra->SetOptionMask(mask);
    add(spectra);
  }
  if (ctx.IsQ47FirmwareAtLeast(1.2f)) {
    auto* logic = new CIMPrefLogicIoPage;
    logic->SetOptionMask(mask);
    add(logic);
    add(m_communications);
  }
}

void CIMPreferencesPage::LoadInstrumentPreferences() { m_container->LoadInstrumentPreferences(this); }

void CIMPreferencesPage::FillPreferenceList() {
  int selection = -1;
  const auto entries = m_container->FillPreferenceList(&selection);
  m_list->blockSignals(true);
  m_list->clear();
  // Each item carries its set's id, which OnChoose reads back, since rows shift when sets are
  // saved or deleted.
  for (const auto& e : entries) m_list->addItem(QString::fromStdU16String(e.name), e.id);
  m_list->setCurrentIndex(selection);
  m_list->blockSignals(false);
}

// Finds the row by id, so after a choice the user declined the list moves back to the set still in
// use.
void CIMPreferencesPage::SelectCurrent() {
  m_list->blockSignals(true);
  m_list->setCurrentIndex(m_list->findData(m_container->CurrentId()));
  m_list->blockSignals(false);
}

void CIMPreferencesPage::UpdateSubPages() {
  for (CIMPrefSubPage* page : m_added)
    if (page->isVisible() || page == m_pInner->GetActivePage()) page->Update();
}

// Hidden sub-pages are left out: their fields may show older values, which would overwrite newer
// ones in the shared record. The active page counts even before it is visible.
void CIMPreferencesPage::CollectSubPages() {
  for (CIMPrefSubPage* page : m_added)
    if (page->isVisible() || page == m_pInner->GetActivePage()) page->Collect();
}

bool CIMPreferencesPage::OnSetActive() {
  if (InstrumentModeChanged()) return false;
  CConfigPreferences& w = m_container->Working();
  // Runs once, at the first activation with a communications manager; without one m_bShown stays
  // false and a later activation tries again.
  if (!m_bShown && GetConfigContext().CommMngr()) {
    m_bShown = true;
    if (!m_container->InstrumentLoaded()) LoadInstrumentPreferences();
    FillPreferenceList();
  }
  // The Status page's clock dialog marks the sheet when it changed the instrument's zone: the
  // working record takes the new zone, so the next upload does not send the old one back.
  CIMPropertySheet* sheet = IMSheet();
  if (sheet && sheet->m_bTimeZoneChanged && w.CommMngr) {
    DWORD v = 0;
    if (w.CommMngr->GetControlInt(&v, comm::Tag("TZH1"), 0)) {
      // The cast gives a negative hour its sign back: 0xFFFFFFFB becomes -5. The minutes are read
      // only when the hours were.
      w.TimezoneHours = static_cast<int32_t>(v);
      if (w.CommMngr->GetControlInt(&v, comm::Tag("TZM1"), 0)) w.TimezoneMinutes = static_cast<int32_t>(v);
    }
    sheet->m_bTimeZoneChanged = 0;
  }
  UpdateSubPages();
  SelectCurrent();
  return true;
}

bool CIMPreferencesPage::OnKillActive() {
  // Leaving for another page of the sheet leaves the sub-page shown, so nothing collected it.
  if (auto* shown = dynamic_cast<CIMPrefSubPage*>(m_pInner->GetActivePage())) shown->Collect();
  return CIMPage::OnKillActive();
}

bool CIMPreferencesPage::CollectUnsentChanges() {
  CollectSubPages();
  return m_container->Working().Modified != 0;
}

void CIMPreferencesPage::OnChoose(int row) {
  const int32_t id = row >= 0 ? m_list->itemData(row).toInt() : -1;
  m_container->Choose(id, [this] { return SaveWithDialog(true); });
  UpdateSubPages();
  SelectCurrent();
}

// Also the save step behind the unsaved-changes question: false, from a refused field or a
// cancelled dialog, makes Choose stop.
bool CIMPreferencesPage::SaveWithDialog(bool fromPrompt) {
  // A refused field holds the save back rather than the refused value being dropped silently.
  if (CMyEdit::RefusalHoldsBack(this)) return false;
  CConfigPreferences& w = m_container->Working();
  CConfigSaveDlg dlg(&m_container->Array(), w.Name, m_container->CurrentId(), CConfig::kPreferences, w.Mode, this);
  if (dlg.exec() != QDialog::Accepted) return false;
  m_container->Save(dlg.Name(), fromPrompt);
  return true;
}

void CIMPreferencesPage::OnSave() {
  if (!SaveWithDialog(false)) return;
  UpdateSubPages();
  // Saving over the first of three sets A, B, C leaves the array as B, C, A, so the rows have to
  // be rebuilt.
  FillPreferenceList();
}

void CIMPreferencesPage::OnDelete() {
  if (!m_container->Delete()) return;
  UpdateSubPages();
  FillPreferenceList();
}

void CIMPreferencesPage::OnUpload() {
  if (!CMyEdit::RefusalHoldsBack(this)) m_container->Upload(this);
}

// Hands the reason back to the sheet as text; StoreFile below shows the same text in a message box
// itself.
bool CIMPreferencesPage::SaveSetupFile(QString* error) {
  CString why;
  if (m_container->StoreFile(&why)) return true;
  if (error) *error = QString::fromStdU16String(u"The preferences could not be stored: " + why);
  return false;
}

CConfig* CIMPreferencesPage::WorkingRecord() { return &m_container->Working(); }

bool CIMPreferencesPage::StoreFile() {
  CString error;
  if (m_container->StoreFile(&error)) return true;
  ExchangeMessage(u"The preferences could not be stored: " + error, platform::MB_OK | platform::MB_ICONWARNING);
  return false;
}
