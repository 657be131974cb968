#include "instmgr/sheet/im_property_sheet.h"

#include <algorithm>

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>

#include "config/config_dialogs.h"
#include "config/config_preferences.h"
#include "config/config_settings.h"
#include "instmgr/manual/set_lock_dlg.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/window_roles_qt.h"

namespace {
const platform::StringResource kImPropertySheetStrings[] = {{CIMPropertySheet::IDS_CLOSE, "&Close"}};
const platform::StringTableRegistrar kImPropertySheetRegistrar(kImPropertySheetStrings,
                                                               std::size(kImPropertySheetStrings));
}  // namespace

CIMPropertySheet::CIMPropertySheet(const QString& title) : platform::PropertySheet(title), m_strTitle(title) {
  // Only Close is offered, where Apply would be.
  if (auto* box = findChild<QDialogButtonBox*>()) {
    if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel)) cancel->hide();
    if (QPushButton* apply = box->button(QDialogButtonBox::Apply)) apply->hide();
    m_pClose = box->button(QDialogButtonBox::Ok);
    if (m_pClose) m_pClose->setText(QString::fromStdU16String(platform::LoadResString(IDS_CLOSE)));
  }
  // The tallest pages do not fit a small screen: the pages scroll, Close stays below them.
  auto* layout = qobject_cast<QBoxLayout*>(this->layout());
  auto* tabs = findChild<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly);
  if (layout && tabs) {
    const int at = layout->indexOf(tabs);
    layout->removeWidget(tabs);
    m_pPageArea = new QScrollArea(this);
    m_pPageArea->setObjectName("PageArea");
    m_pPageArea->setFrameShape(QFrame::NoFrame);
    m_pPageArea->setWidgetResizable(true);
    m_pPageArea->setWidget(tabs);
    layout->insertWidget(at, m_pPageArea, 1);
    connect(tabs, &QTabWidget::currentChanged, this, [this] { QTimer::singleShot(0, this, [this] { KeepPagesWhole(); }); });
  }
}

CIMPropertySheet::~CIMPropertySheet() {
  platform::UnregisterRoleWindow(platform::WindowRole::InstrumentSheet, this);
}

void CIMPropertySheet::SetTitle(const QString& title) {
  m_strTitle = title;
  setWindowTitle(title);
}

void CIMPropertySheet::BuildPages(bool withFacade, comm::DownloadHost* downloadHost) {
  auto* settings = new CIMSettingsPage;
  auto* preferences = new CIMPreferencesPage;
  AddPage(new CIMStatusPage);
  AddPage(settings);
  // Save and Setup Manager are the setup manager's dialogs.
  settings->m_saveDialog = [settings](const CConfigSettings& record, CConfigArray& setups, int currentId, CString* name) {
    CConfigSaveDlg dlg(&setups, record.Name, currentId, CConfig::kSettings, record.Mode, settings);
    if (dlg.exec() != QDialog::Accepted) return false;
    *name = dlg.Name();
    return true;
  };
  settings->m_setupManager = [settings](CConfigArray& setups, int currentId) {
    int32_t id = currentId;
    CConfigManagerDlg dlg(&setups, &id, settings);
    dlg.exec();
    return static_cast<int>(id);
  };
  if (withFacade) settings->AddSettingsSubPages();
  auto* manual = new CIMManualControlPage;
  manual->m_lockDialog = [manual](int* mode, int* code, int* calWhileLocked) {
    CNorvSetLockDlg dlg(manual);
    dlg.m_nLockMode = *mode;
    dlg.m_nUnlockCode = *code;
    dlg.m_bCalWhenLocked = *calWhileLocked;
    if (dlg.DoModal() != QDialog::Accepted) return false;
    *mode = dlg.m_nLockMode;
    *code = dlg.m_nUnlockCode;
    *calWhileLocked = dlg.m_bCalWhenLocked;
    return true;
  };
  AddPage(manual);
  AddPage(new CIMDownloadPage(downloadHost));
  AddPage(new CIMCalibratePage);
  AddPage(preferences);
  // The preference sub-pages keep the settings record consistent with the weather station.
  preferences->settingsRecord = [settings] { return static_cast<CConfigSettings*>(settings->WorkingRecord()); };
  preferences->AddPreferenceSubPages();
  m_pSettingsSheet = settings->InnerSheet();
  m_pPreferencesSheet = preferences->InnerSheet();
  m_pSettingsRecord = dynamic_cast<CConfigSettings*>(settings->WorkingRecord());
  m_pPreferencesRecord = dynamic_cast<CConfigPreferences*>(preferences->WorkingRecord());
}

bool CIMPropertySheet::CollectUnsentChanges() {
  bool unsent = false;
  for (int i = 0; i < GetPageCount(); ++i)
    if (auto* page = dynamic_cast<CIMPage*>(GetPage(i)); page && page->CollectUnsentChanges()) unsent = true;
  return unsent;
}

namespace {
// Takes every page out of a sheet, last first, into `out`.
void TakePages(platform::PropertySheet* sheet, std::vector<platform::PropertyPage*>& out) {
  if (!sheet) return;
  for (int i = sheet->GetPageCount() - 1; i >= 0; --i) {
    platform::PropertyPage* page = sheet->GetPage(i);
    sheet->RemovePage(page);
    out.push_back(page);
  }
}
}  // namespace

void CIMPropertySheet::RemoveAllPages() {
  if (GetPageCount() == 0) return;
  std::vector<platform::PropertyPage*> removed;
  TakePages(m_pPreferencesSheet, removed);
  auto take = [&](int index) {
    if (platform::PropertyPage* page = GetPage(index)) {
      RemovePage(page);
      removed.push_back(page);
    }
  };
  for (int index = GetPageCount() - 1; index >= 2; --index) take(index);  // Preferences .. Manual Control
  TakePages(m_pSettingsSheet, removed);
  take(1);
  take(0);
  TakePages(this, removed);  // anything added beyond the six
  m_pSettingsSheet = m_pPreferencesSheet = nullptr;
  m_pSettingsRecord = nullptr;
  m_pPreferencesRecord = nullptr;
  // The containers write their setup files before any page is gone; a failure is shown.
  for (platform::PropertyPage* page : removed)
    if (auto* container = dynamic_cast<CIMPage*>(page)) {
      QString error;
      if (!container->SaveSetupFile(&error))
        platform::MessageBoxText(error, QString(), platform::MB_OK | platform::MB_ICONWARNING);
    }
  for (platform::PropertyPage* page : removed) delete page;
}

namespace {
// The work area of the screen the sheet opens on.
QRect WorkArea(const QWidget* w) {
  QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}
}  // namespace

void CIMPropertySheet::KeepPagesWhole() {
  // The pages keep their own size inside the scrolled area: squeezed to a small window, a
  // page's lower fields would be cut off instead of scrolled to.
  QWidget* pages = m_pPageArea ? m_pPageArea->widget() : nullptr;
  if (!pages) return;
  QSize whole = pages->minimumSize().expandedTo(pages->sizeHint()).expandedTo(pages->minimumSizeHint());
  // Rows that wrap their text need more height at that width than their hint tells.
  if (pages->hasHeightForWidth()) whole.setHeight(std::max(whole.height(), pages->heightForWidth(whole.width())));
  pages->setMinimumSize(whole);
  // The sheet was sized for the pages shown when it opened; a sub-page that needs more room
  // widens or lengthens it, where scroll bars would cut the page's edge off on a screen with
  // room to spare.
  if (!isVisible()) return;
  const QSize fit = FittingSize();
  if (fit.width() > width() || fit.height() > height()) {
    resize(size().expandedTo(fit));
    KeepInsideWorkArea();
  }
}

void CIMPropertySheet::FitToWorkArea() {
  if (!m_pPageArea || !m_pPageArea->widget() || WorkArea(this).isEmpty()) return;
  // Each opening has pages of its own.
  m_pPageArea->widget()->setMinimumSize(0, 0);
  KeepPagesWhole();
  resize(FittingSize());
}

QSize CIMPropertySheet::FittingSize() const {
  const QRect area = WorkArea(this);
  QWidget* pages = m_pPageArea ? m_pPageArea->widget() : nullptr;
  if (!pages || area.isEmpty()) return size();
  const QSize content = pages->minimumSize();
  const QMargins m = layout()->contentsMargins();
  int buttons = 0, buttonsWidth = 0;
  if (auto* box = findChild<QDialogButtonBox*>()) {
    buttons = box->sizeHint().height() + layout()->spacing();
    buttonsWidth = box->sizeHint().width();
  }
  QSize want(std::max(content.width(), buttonsWidth) + m.left() + m.right(),
             content.height() + buttons + m.top() + m.bottom());
  // The window's frame (measured once shown; a title bar's worth before) stays on the screen.
  QSize frame = frameGeometry().size() - geometry().size();
  if (!isVisible() || frame.isEmpty()) frame = frame.expandedTo(QSize(8, 40));
  const QSize room = area.size() - frame;
  // Scrolling down needs a scroll bar beside the pages, not a second one under them.
  if (want.height() > room.height())
    want.rwidth() += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pPageArea);
  return want.boundedTo(room);
}

void CIMPropertySheet::KeepInsideWorkArea() {
  const QRect area = WorkArea(this);
  const QRect f = frameGeometry();
  if (area.isEmpty() || area.contains(f)) return;
  move(pos() + QPoint(std::max(0, area.left() - f.left()) - std::max(0, f.right() - area.right()),
                      std::max(0, area.top() - f.top()) - std::max(0, f.bottom() - area.bottom())));
}

void CIMPropertySheet::showEvent(QShowEvent* e) {
  // Sized before the dialog places itself, so that it is placed inside the work area.
  if (!e->spontaneous()) {
    FitToWorkArea();
    // A sub-page shows some of its controls only once it is first shown.
    if (m_pPageArea && m_pPageArea->widget())
      for (QTabWidget* inner : m_pPageArea->widget()->findChildren<QTabWidget*>())
        connect(inner, &QTabWidget::currentChanged, this, [this] { QTimer::singleShot(0, this, [this] { KeepPagesWhole(); }); });
  }
  platform::RegisterRoleWindow(platform::WindowRole::InstrumentSheet, this);
  // The first page is activated once the modal loop runs, not inside show(): its reads pump
  // events, and a close handled before the loop has started would leave the loop waiting on a
  // hidden sheet.
  QDialog::showEvent(e);
  QPointer<CIMPropertySheet> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->isVisible()) return;
    // Now that its frame is known: the whole window inside the work area.
    const QRect area = WorkArea(self);
    if (!area.isEmpty() && !area.contains(self->frameGeometry())) {
      self->FitToWorkArea();
      self->KeepInsideWorkArea();
    }
    if (self && self->isVisible()) self->ActivateFirstPage();
  });
  if (m_pClose) m_pClose->setFocus();
}

void CIMPropertySheet::hideEvent(QHideEvent* e) {
  platform::UnregisterRoleWindow(platform::WindowRole::InstrumentSheet, this);
  platform::PropertySheet::hideEvent(e);
}
