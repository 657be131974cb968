/*
 * Edits one setup in memory: a stored setup or the instrument's settings are copied into m_config,
 * the sub-pages read and change that record, and the result goes to the stored list or to the
 * instrument. The constructor loads the setup file, AddSettingsSubPages builds the sub-pages, and
 * the first activation reads the instrument and fills the list. m_nCurrentSetupId ties the working
 * record to a stored one by id, not by position. Once the record has been replaced, UpdateSubPages
 * has to run, or the sub-page on screen would later collect the old values into the new record.
 */
#include "instmgr/settings/settings_page.h"

#include <optional>

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "config/config_context.h"
#include "controls/validated_edit.h"
#include "instmgr/settings/settings_dose_page.h"
#include "instmgr/settings/settings_event_page.h"
#include "instmgr/settings/settings_fft_page.h"
#include "instmgr/settings/settings_general_page.h"
#include "instmgr/settings/settings_markers_page.h"
#include "instmgr/settings/settings_meas_control_page.h"
#include "instmgr/settings/settings_measurement_page.h"
#include "instmgr/settings/settings_misc_page.h"
#include "instmgr/settings/settings_rt60_pages.h"
#include "instmgr/settings/settings_subpage.h"
#include "instmgr/settings/settings_time_history_page.h"
#include "instmgr/settings/settings_weather_page.h"
#include "instmgr/sheet/im_messages.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"
#include "records/support/folders_cal.h"

namespace {

using S = CIMSettingsPage;
const platform::StringResource kSettingsPageStrings[] = {
    {S::IDS_STORED_SETUPS, "Stored Setups"},
    {S::IDS_SETUP_MANAGER, "Setup Manager"},
    {S::IDS_SAVE, "&Save"},
    {S::IDS_DELETE, "&Delete"},
    {S::IDS_UPLOAD, "&Upload Settings"},
    {S::IDS_CAPTION, "Settings"},
    {S::IDS_UNSAVED_CHANGES,
     "Any unsaved changes will be lost.\nWould you like to save those changes before continuing?"},
    {S::IDS_DELETE_STANDARD, "You cannot delete the <default> or <Instrument Settings> configuration."},
    {S::IDS_DELETE_QUESTION, "Are you sure you want to delete these files?"},
};
const platform::StringTableRegistrar kSettingsPageRegistrar(kSettingsPageStrings, std::size(kSettingsPageStrings));

int Ask(QWidget* parent, int id, unsigned type) { return IMMessage(parent, id, type); }

// The caption of a sub-page whose window has not landed yet.
QString PlaceholderCaption(SettingsSubPage kind) {
  // With no default case, a compiler can warn when a new sub-page kind has no caption here.
  switch (kind) {
    case SettingsSubPage::kMeasurement: return "Measurement";
    case SettingsSubPage::kDose: return "Dose";
    case SettingsSubPage::kMeasurementControl: return "Measurement Control";
    case SettingsSubPage::kTimeHistory: return "Time History";
    case SettingsSubPage::kEventHistory: return "Event History";
    case SettingsSubPage::kMarkers: return "Markers";
    case SettingsSubPage::kMiscellaneous: return "Miscellaneous";
    case SettingsSubPage::kWeather: return "Weather";
    case SettingsSubPage::kRt60: return "RT-60";
    case SettingsSubPage::kSource: return "Source";
    case SettingsSubPage::kFft: return "FFT";
    case SettingsSubPage::kGeneral: break;
  }
  return {};
}

// Gives null for a null pointer as well as for a record of another type, so the result of a lookup
// can be passed straight in and tested once.
CConfigSettings* AsSettings(CConfig* c) { return dynamic_cast<CConfigSettings*>(c); }

}  // namespace

CIMSettingsPage::CIMSettingsPage()
    : CIMPage(Res(IDS_CAPTION), IDD, false),
      m_pInner(new platform::PropertySheet("Settings", this, true)),
      m_cbSetups(new QComboBox(this)),
      m_btnManager(new QPushButton(Res(IDS_SETUP_MANAGER), this)),
      m_btnSave(new QPushButton(Res(IDS_SAVE), this)),
      m_btnDelete(new QPushButton(Res(IDS_DELETE), this)),
      m_btnUpload(new QPushButton(Res(IDS_UPLOAD), this)) {
  m_config.CommMngr = g_pCommMngr;
  m_setups.NextId = 0;
  m_setups.Version = kSetupFileVersion;
  m_cbSetups->setObjectName("StoredSetups");
  auto* group = new QGroupBox(Res(IDS_STORED_SETUPS), this);
  auto* row = new QHBoxLayout(group);
  row->addWidget(m_cbSetups, 1);
  row->addWidget(m_btnManager);
  row->addWidget(m_btnSave);
  row->addWidget(m_btnDelete);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(group, 1);
  top->addWidget(m_btnUpload);
  layout->addLayout(top);
  layout->addWidget(m_pInner, 1);
  // The activated signal comes from user choices only. FillSetupList and SelectCurrentSetup can
  // therefore move the list without starting a setup change.
  connect(m_cbSetups, &QComboBox::activated, this, [this] { OnSelectSetup(); });
  connect(m_btnSave, &QPushButton::clicked, this, &CIMSettingsPage::OnSave);
  connect(m_btnDelete, &QPushButton::clicked, this, &CIMSettingsPage::OnDelete);
  connect(m_btnManager, &QPushButton::clicked, this, &CIMSettingsPage::OnSetupManager);
  connect(m_btnUpload, &QPushButton::clicked, this, &CIMSettingsPage::OnUpload);

  const int family = GetConfigContext().InstrumentFamily();
  // For another family m_path stays empty, and SaveSetupFile then has nothing to write.
  if (family >= 1 && family <= 3) {
    m_path = SetupFilePath(family, CConfig::kSettings);
    m_setups.LoadFile(m_path);
    // Follows the load because the conversion compares names with the setups already in the list
    // and takes new ids from it.
    ConvertOldSetupFile(family);
  }
}

CIMSettingsPage::~CIMSettingsPage() = default;

void CIMSettingsPage::ConvertOldSetupFile(int family) {
  // Setups of the old program folder are taken over once per family, even when that file
  // cannot be read.
  const char* key = family == 3 ? "Q47 Settings" : "Vyx Settings";
  if (platform::Profile::GetInt("Conversions", key, 0) != 0) return;
  const CString old = GetAppFolder(true) + (family == 3 ? u"Q47setup.dat" : u"NORVsetup.dat");
  {
    CConfigArray previous(CConfig::kSettings);
    if (std::filesystem::exists(std::filesystem::path(old)) && previous.LoadFile(std::filesystem::path(old), TRUE)) {
      for (INT i = 0; i < previous.GetSize(); ++i) {
        const CConfigSettings* r = AsSettings(previous.GetAt(i));
        // The two standard entries are not taken over, and a name the list already holds keeps its
        // present record.
        if (!r || r->Id == 0 || r->Id == 1 || m_setups.ContainsName(r->Name, 0)) continue;
        auto* copy = new CConfigSettings(*r);
        // The old id may already belong to another setup here, and lookups go by id, so the copy
        // gets a new one. Mode 0 makes SetupListed offer it on a sound level instrument.
        copy->Id = m_setups.NextId++;
        copy->InstrumentMode = 0;
        m_setups.Add(copy);
      }
    }
  }
  platform::Profile::WriteInt("Conversions", key, 1);
}

bool CIMSettingsPage::SaveSetupFile(QString* error) {
  // No path counts as success. On a failed write the reason is passed on only if the caller gave a
  // place for it.
  if (m_path.empty()) return true;
  CString reason;
  if (m_setups.SaveFile(m_path, &reason)) return true;
  if (error) *error = QString::fromStdU16String(reason);
  return false;
}

// The mask comes from the working record, which record copies overwrite, so RefreshOptionMask has
// to run before an answer that depends on options is needed. Mode, model and firmware are read
// afresh at each call.
SettingsInstrument CIMSettingsPage::Instrument() const {
  const ConfigContext& ctx = GetConfigContext();
  SettingsInstrument in;
  in.mode = ctx.InstrumentMode();
  in.model = ctx.InstrumentModel();
  in.firmware = ctx.FirmwareVersion();
  in.mask = m_config.OptionMask;
  return in;
}

void CIMSettingsPage::RefreshOptionMask() {
  // Without a facade the record keeps the mask it has.
  if (!g_pCommMngr) return;
  DWORD mask = 0;
  g_pCommMngr->GetOptionMask(&mask, TRUE);
  m_config.OptionMask = mask;
}

// m_added and m_subPages run in parallel: entry i of one describes entry i of the other. The
// result is null for a kind this instrument does not get, so callers must test it.
CIMSettingsSubPage* CIMSettingsPage::SubPage(SettingsSubPage kind) const {
  for (size_t i = 0; i < m_added.size(); ++i)
    if (m_added[i] == kind) return m_subPages[i];
  return nullptr;
}

bool CIMSettingsPage::GeneralNameHoldsBack() const {
  auto* general = dynamic_cast<CIMSettingsGeneralPage*>(SubPage(SettingsSubPage::kGeneral));
  return general && general->NameHoldsBack();
}

void CIMSettingsPage::AddSettingsSubPages() {
  // The set of pages depends on the option bits, so the mask is fetched first. Call this once: a
  // second call would append another set of pages to the sheet.
  RefreshOptionMask();
  m_added = SettingsSubPageSet(Instrument());
  for (SettingsSubPage kind : m_added) {
    CIMSettingsSubPage* page = nullptr;
    switch (kind) {
      case SettingsSubPage::kGeneral: page = new CIMSettingsGeneralPage; break;
      case SettingsSubPage::kMeasurement: page = new CIMSettingsMeasurementPage; break;
      case SettingsSubPage::kMeasurementControl: page = new CIMSettingsMeasControlPage; break;
      case SettingsSubPage::kDose: page = new CIMSettingsDosePage; break;
      case SettingsSubPage::kMarkers: page = new CIMSettingsMarkersPage; break;
      case SettingsSubPage::kFft: page = new CIMSettingsFftPage; break;
      case SettingsSubPage::kRt60: page = new CIMSettingsRaRt60Page; break;
      case SettingsSubPage::kWeather: page = new CIMSettingsWeatherPage; break;
      case SettingsSubPage::kEventHistory: page = new CIMSettingsEventHistoryPage; break;
      case SettingsSubPage::kSource: page = new CIMSettingsRaSourcePage; break;
      case SettingsSubPage::kTimeHistory: page = new CIMSettingsTimeHistoryPage; break;
      case SettingsSubPage::kMiscellaneous: {
        auto* misc = new CIMSettingsMiscellaneousPage;
        // The connection type is taken when the page is created.
        misc->m_bNetworkLink = g_pCommMngr && g_pCommMngr->GetConnectionType() == CONNECT_IPSBC;
        page = misc;
        break;
      }
      default: page = new CIMSettingsPlaceholderPage(PlaceholderCaption(kind)); break;
    }
    // The sub-pages share the address of m_config, which is why another setup is copied into that
    // record instead of a pointer being switched. Attaching comes before AddPage so that the
    // record is there when a page initialises; the RT-60 page, for one, fills its lists only when
    // it has a record.
    page->Attach(&m_config, this);
    m_subPages.push_back(page);
    m_pInner->AddPage(page);
  }
}

void CIMSettingsPage::ReadRecordFromInstrument() {
  // A read that fails leaves "<Instrument Settings>" as it was stored: a half-read record
  // must not pass for the instrument's values (the record's read tells the user).
  CConfigSettings* stored = AsSettings(m_setups.FindById(1));
  // Starting from the stored copy gives the page usable values even if the read below fails.
  if (stored) m_config = *stored;
  const BOOL read = m_config.ReadFromInstrument(this);
  // Set after the copy and the read, since both can replace the fields of the record.
  m_config.Id = 1;
  m_config.CommMngr = g_pCommMngr;
  RefreshOptionMask();
  if (stored && read) *stored = m_config;
}

void CIMSettingsPage::LoadInstrumentSettings() {
  m_nCurrentSetupId = 1;
  ReadRecordFromInstrument();
  // Set even when the read failed, so that showing the page again does not repeat the read.
  m_bInstrumentSettingsLoaded = TRUE;
}

void CIMSettingsPage::OnInitDialog() {
  m_bInitialised = true;
  if (!g_pCommMngr) return;
  // The flag may already be set: LoadInstrumentRecord does the same read when the other container
  // was shown first.
  if (!m_bInstrumentSettingsLoaded) {
    LoadInstrumentSettings();
    // Whichever container is shown first reads both records.
    if (CIMPropertySheet* sheet = IMSheet())
      if (auto* preferences = dynamic_cast<CIMPage*>(sheet->GetPage(CIMPropertySheet::kPreferencesIndex)))
        preferences->LoadInstrumentRecord();
  }
  FillSetupList();
  const SettingsInstrument in = Instrument();
  // The f suffixes matter: firmware is a float, and the float nearest to 1.062 need not equal the
  // double 1.062, so an instrument with exactly that version could fail the test.
  m_btnManager->setEnabled((in.IsQ47() && in.firmware >= 1.062f) || (in.IsVyx() && in.firmware >= 1.299f));
}

bool CIMSettingsPage::OnSetActive() {
  if (!CIMPage::OnSetActive()) return false;
  // Has to precede UpdateSubPages, because the first activation loads the record that the
  // sub-pages take their values from.
  if (!m_bInitialised) OnInitDialog();
  UpdateSubPages();
  SelectCurrentSetup();
  return true;
}

bool CIMSettingsPage::OnKillActive() {
  // Leaving for another page of the sheet leaves the sub-page shown, so nothing collected it.
  CollectShownSubPage();
  return CIMPage::OnKillActive();
}

bool CIMSettingsPage::CollectUnsentChanges() {
  // Collecting first lets a value that is still only in a control count as a change.
  CollectSubPages();
  return m_config.Modified != 0;
}

void CIMSettingsPage::SelectCurrentSetup() {
  // An id that is not listed gives -1, which leaves the list with nothing selected.
  const int at = m_cbSetups->findData(m_nCurrentSetupId);
  m_cbSetups->setCurrentIndex(at);
}

// Besides filling the list, this replaces the working record with the stored copy of the current
// setup, so a caller that wants to keep edits must put them aside first. Setups of other modes are
// skipped, so a row is not an index into m_setups; the id travels as the item's data.
void CIMSettingsPage::FillSetupList() {
  IMWaitCursor busy;
  const SettingsInstrument in = Instrument();
  m_cbSetups->clear();
  int select = -1;
  for (INT i = 0; i < m_setups.GetSize(); ++i) {
    const auto* r = AsSettings(m_setups.GetAt(i));
    if (!r || !SetupListed(r->Id, r->InstrumentMode, in)) continue;
    m_cbSetups->addItem(QString::fromStdU16String(r->Name), r->Id);
    if (r->Id == m_nCurrentSetupId) {
      select = m_cbSetups->count() - 1;
      // Id 1 is left out because the working record then holds what was read from the instrument,
      // with any edits since.
      if (r->Id != 1) m_config = *r;
    }
  }
  // If the current setup is not listed, the first row is displayed, but m_nCurrentSetupId does not
  // change.
  m_cbSetups->setCurrentIndex(select >= 0 ? select : (m_cbSetups->count() ? 0 : -1));
}

void CIMSettingsPage::UpdateSubPages() {
  RefreshOptionMask();
  // Each sub-page takes over the record's values; the one on screen is then activated again so
  // that its controls follow. The mask is renewed before that, since a copied record brings its
  // own.
  for (CIMSettingsSubPage* page : m_subPages) page->UpdatePage();
  if (platform::PropertyPage* active = m_pInner->GetActivePage()) active->OnSetActive();
}

void CIMSettingsPage::CollectShownSubPage() {
  if (auto* shown = dynamic_cast<CIMSettingsSubPage*>(m_pInner->GetActivePage())) shown->CollectPage();
}

BOOL CIMSettingsPage::CollectSubPages() {
  // Only the sub-page on screen: every other one was collected when the user left it, and its
  // controls may still show an earlier record (another setup chosen since, or a field another
  // sub-page changed), which would overwrite the working record.
  CollectShownSubPage();
  return TRUE;
}

// The check depends on the mode, and a sub-page that was not added passes. An unknown mode is
// refused, which stops both saving and uploading.
BOOL CIMSettingsPage::ValidateSubPages() {
  switch (GetConfigContext().InstrumentMode()) {
    case 0:
      if (auto* control = dynamic_cast<CIMSettingsMeasControlPage*>(SubPage(SettingsSubPage::kMeasurementControl)))
        if (!control->ValidatePage()) return FALSE;
      if (auto* events = dynamic_cast<CIMSettingsEventHistoryPage*>(SubPage(SettingsSubPage::kEventHistory)))
        if (!events->ValidatePage()) return FALSE;
      // A time history without channels is turned off rather than sent.
      if (auto* history = dynamic_cast<CIMSettingsTimeHistoryPage*>(SubPage(SettingsSubPage::kTimeHistory)))
        if ((m_config.OptionMask & 0x20) && !history->ValidateSelection()) return FALSE;
      return TRUE;
    case 1:
      // The RT-60 pages check their ranges when a field is left, so nothing remains to be asked
      // here.
      return TRUE;
    case 2:
      // This adjusts rather than checks: the weightings are brought into line before the record is
      // saved or sent.
      FollowFftWeighting(m_config);
      return TRUE;
    default:
      return FALSE;
  }
}

void CIMSettingsPage::OnSelectSetup() {
  if (!m_config.CommMngr) m_config.CommMngr = g_pCommMngr;
  if (!g_pCommMngr) return;
  // Read before the question is asked, because OnSave refills the list and moves its selection.
  const int chosen = m_cbSetups->currentIndex() >= 0 ? m_cbSetups->currentData().toInt() : -1;
  // What the shown sub-page holds without a handler of its own (picked times, the weather
  // fields) counts as a change too: the question goes by the record.
  CollectShownSubPage();
  if (m_config.Modified &&
      Ask(this, IDS_UNSAVED_CHANGES, platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
    m_bSavingFromPrompt = TRUE;
    // Cleared first, because OnSave only ever sets it and an earlier cancel would otherwise stop
    // this change.
    m_bSaveCancelled = FALSE;
    OnSave();
    m_bSavingFromPrompt = FALSE;
    // The list already shows the new choice; this puts it back on the setup still being edited.
    if (m_bSaveCancelled) return SelectCurrentSetup();
  }
  if (chosen < 0) return SelectCurrentSetup();
  if (auto* r = AsSettings(m_setups.FindById(chosen))) {
    m_nCurrentSetupId = r->Id;
    m_config = *r;
    // The instrument need not hold the chosen setup yet, so it counts as unsent in
    // CollectUnsentChanges.
    m_config.Modified = 1;
    if (r->Id == 1) {
      // "<Instrument Settings>" is what the instrument holds now.
      const BOOL read = m_config.ReadFromInstrument(this);
      m_config.Id = 1;
      // Nothing is left to send once the record mirrors the instrument. Id and Modified are set
      // after the read, which may overwrite them; if the read fails, the stored values stay in the
      // working record.
      m_config.Modified = 0;
      if (read) *r = m_config;
    }
  }
  UpdateSubPages();
  SelectCurrentSetup();
}

void CIMSettingsPage::OnSave() {
  if (CMyEdit::RefusalHoldsBack(this) || GeneralNameHoldsBack()) {
    // Asked from a setup change: the change waits for the field too.
    m_bSaveCancelled = TRUE;
    return;
  }
  if (!ValidateSubPages() || !CollectSubPages()) return;
  CString name;
  // With no dialog installed the save counts as cancelled.
  if (!m_saveDialog || !m_saveDialog(m_config, m_setups, m_nCurrentSetupId, &name)) {
    m_bSaveCancelled = TRUE;
    return;
  }
  CConfigSettings* saved = nullptr;
  const INT index = m_setups.FindIndexByName(name, m_config.Mode);
  if (index >= 0) {
    saved = AsSettings(m_setups.GetAt(index));
    // A setup of the same name is overwritten but keeps its id. If a record with id 1 is saved
    // over setup 5, the result must stay 5, or two records would answer to id 1.
    const int32_t id = saved->Id;
    *saved = m_config;
    saved->Id = id;
  } else {
    saved = new CConfigSettings(m_config);
    saved->Id = m_setups.NextId++;
    m_setups.Add(saved);
  }
  // The copy brought the working record's name along, so the chosen one is set afterwards.
  saved->Name = name;
  saved->UpdateFullName();
  m_nCurrentSetupId = saved->Id;
  if (!m_bSavingFromPrompt) m_config = *saved;
  UpdateSubPages();
  FillSetupList();
}

void CIMSettingsPage::OnDelete() {
  // These are the ids of "<default>" and "<Instrument Settings>", which have to stay in the list.
  if (m_nCurrentSetupId == 0 || m_nCurrentSetupId == 1) {
    Ask(this, IDS_DELETE_STANDARD, platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  if (Ask(this, IDS_DELETE_QUESTION, platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION | 0x100) != platform::IDYES)
    return;
  if (!m_setups.DeleteById(m_nCurrentSetupId)) return;
  // The deleted setup's values must not remain in the working record, so the first stored setup
  // takes their place.
  if (auto* first = AsSettings(m_setups.GetAt(0))) m_config = *first;
  m_nCurrentSetupId = 0;
  UpdateSubPages();
  FillSetupList();
}

void CIMSettingsPage::OnSetupManager() {
  if (!m_setupManager) return;
  // Filling the list again takes the stored copy of the current setup, and the manager
  // renumbers the stored setups: the changes being edited are kept unless the manager deleted
  // the setup they belong to (the id it leaves is then 1).
  CollectShownSubPage();
  std::optional<CConfigSettings> edited;
  // A copy, because FillSetupList below overwrites m_config.
  if (m_config.Modified) edited = m_config;
  const int id = m_setupManager(m_setups, m_nCurrentSetupId);
  if (edited && id != 1 && AsSettings(m_setups.FindById(id))) {
    m_nCurrentSetupId = id;
    FillSetupList();
    // Has to follow FillSetupList, and the id is corrected because the copy carries the old one:
    // if setup 7 became 5, the edits now belong to 5.
    m_config = *edited;
    m_config.Id = id;
    UpdateSubPages();
    return;
  }
  // If the id was 1 and still is, no branch copies over the record, so edits to the instrument's
  // settings survive.
  if (id != m_nCurrentSetupId) {
    m_nCurrentSetupId = id;
    if (id != 1) {
      if (auto* r = AsSettings(m_setups.FindById(id))) m_config = *r;
    } else {
      ReadRecordFromInstrument();
    }
  }
  UpdateSubPages();
  FillSetupList();
}

void CIMSettingsPage::OnUpload() {
  // The tests run from left to right and the first refusal ends the upload, so a field the user
  // must correct is never followed by a send.
  if (CMyEdit::RefusalHoldsBack(this) || GeneralNameHoldsBack() || !ValidateSubPages() || !CollectSubPages()) return;
  IMWaitCursor busy;
  m_config.SendToInstrument(this);
}
