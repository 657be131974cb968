// A settings sub-page on a record of its own, in a sheet of its own, with scripted message
// boxes; Show() activates it the way the container's inner sheet does.
#pragma once
#include <QComboBox>
#include <QCoreApplication>
#include <QStringList>

#include "config/config_context.h"
#include "config/config_settings.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"

namespace instmgrtest {

// A list's texts in order.
inline QStringList Items(const QComboBox* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
  return out;
}

// The instrument as the pages see it, installed for the fixture's life.
struct PageContext : ConfigContext {
  int mode = 0;
  CString model = u"Q47";
  float firmware = 2.2f;
  PageContext() { SetConfigContext(this); }
  ~PageContext() override { SetConfigContext(nullptr); }
  CString InstrumentModel() const override { return model; }
  int InstrumentFamily() const override { return model.compare(0, 3, u"Q47") == 0 ? 3 : 1; }
  int InstrumentMode() const override { return mode; }
  float FirmwareVersion() const override { return firmware; }
  CNorvCommMngr* CommMngr() const override { return nullptr; }
  bool IsConnected() const override { return false; }
  void ShowMessage(const CString&) override {}
};

// Shows a sub-page on its record the way the container's inner sheet does: the record
// unmodified, the page added to the sheet, the sheet shown and its events handled.
inline void ShowOnSheet(CConfigSettings& record, platform::PropertySheet& sheet, platform::PropertyPage* page) {
  record.Modified = 0;
  sheet.AddPage(page);
  sheet.show();
  QCoreApplication::processEvents();
}

template <class Page>
struct SubPageOn {
  bool app = (platform::uitest::TestApp(), true);
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  CConfigSettings record;
  platform::PropertySheet sheet{"Settings"};
  Page* page;
  SubPageOn() : page(new Page) { page->Attach(&record, nullptr); }
  void Show() { ShowOnSheet(record, sheet, page); }
};

}  // namespace instmgrtest
