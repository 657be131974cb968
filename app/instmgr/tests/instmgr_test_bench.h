// A connected instrument for the page and dialog tests: the simulator behind the real server,
// reached through the facade that the pages find as g_pCommMngr, with the controls read from
// the instrument itself (not from the server's copy of the setting blocks).
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include <QAbstractButton>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLayout>

#include "comm_test_support.h"
#include "config/config_settings.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/ui_test_support.h"
#include "settings_subpage_fixture.h"

namespace instmgrtest {

inline sim::Bytes Le32(int32_t v) {
  sim::Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}
inline int32_t Int32Of(const sim::Bytes& b) {
  int32_t v = 0;
  if (b.size() >= 4) std::memcpy(&v, b.data() + b.size() - 4, 4);
  return v;
}

struct Connected {
  commtest::Instrument in;
  explicit Connected(commtest::Link link) : in((platform::uitest::TestApp(), link)) {
    // Stopped, its data reset: setting the clock stops nothing.
    in.model.SetStatusWords(0x80000, 0x80 | 0x10000000, 0);
    EXPECT_EQ(in.Connect(), 1) << std::hex << in.facade->LastResult();
    in.facade->SetConnectionType(link == commtest::Link::kSerial ? CONNECT_RS232 : CONNECT_IPSBC);
    EXPECT_TRUE(in.facade->DirectCall([](norv::Inorvcomm* c) {
      VARIANT off;
      VariantInit(&off);
      off.vt = VT_I4;
      return c->SetControl(norv::kCtlMirrorMode, off, 0);
    }));
    g_pCommMngr = in.facade.get();
    g_strInstrumentModel = u"Q47";
  }
  ~Connected() {
    g_pCommMngr = nullptr;
    g_strInstrumentModel.clear();
  }
  int32_t Written(const char (&tag)[5]) const { return Int32Of(in.model.Control(sim::Tag(tag), 0)); }
  bool WasWritten(const char (&tag)[5]) const { return !in.model.Control(sim::Tag(tag), 0).empty(); }
};

// The field of type F in the form row whose label reads `label`: the row's own widget, or one
// in the row's layout (an edit with its unit beside it); null when no row has one.
template <class F>
F* FormField(const QWidget* page, const QString& label) {
  for (QFormLayout* form : page->findChildren<QFormLayout*>())
    for (int row = 0; row < form->rowCount(); ++row) {
      auto* text = form->itemAt(row, QFormLayout::LabelRole);
      auto* field = form->itemAt(row, QFormLayout::FieldRole);
      auto* name = text ? qobject_cast<QLabel*>(text->widget()) : nullptr;
      if (!name || name->text() != label || !field) continue;
      if (auto* f = dynamic_cast<F*>(field->widget())) return f;
      if (QLayout* l = field->layout())
        for (int k = 0; k < l->count(); ++k)
          if (auto* f = dynamic_cast<F*>(l->itemAt(k)->widget())) return f;
    }
  return nullptr;
}

// The button (push, check or radio) with this text.
inline QAbstractButton* ButtonTitled(const QWidget* page, const QString& text) {
  for (QAbstractButton* b : page->findChildren<QAbstractButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// A case's control, for tables of choices on any page: the list a form row labels, the button
// with this text.
inline auto LabelledList(const char* label) {
  return [label](const QWidget* page) -> QWidget* { return FormField<QComboBox>(page, label); };
}
inline auto TitledButton(const char* text) {
  return [text](const QWidget* page) -> QWidget* { return ButtonTitled(page, text); };
}

// A choice made as a user makes it: the list item `text` picked (the list tells its page as a
// click does), or, with no text, the button clicked, which then shows `checked`.
inline void PickChoice(QWidget* control, const char* text, bool checked) {
  ASSERT_NE(control, nullptr);
  ASSERT_TRUE(control->isEnabled()) << "the choice is offered";
  if (text) {
    auto* list = qobject_cast<QComboBox*>(control);
    const int at = list->findText(text);
    ASSERT_GE(at, 0) << text;
    list->setCurrentIndex(at);
    emit list->activated(at);
  } else {
    static_cast<QAbstractButton*>(control)->click();
    ASSERT_EQ(static_cast<QAbstractButton*>(control)->isChecked(), checked);
  }
}
// The control shows the choice: the list item `text`, or, with no text, the button `checked`.
inline void ExpectChoiceShown(QWidget* control, const char* text, bool checked) {
  if (text) EXPECT_EQ(qobject_cast<QComboBox*>(control)->currentText().toStdString(), text);
  else EXPECT_EQ(static_cast<QAbstractButton*>(control)->isChecked(), checked);
}

// A settings sub-page on `record`, shown on `sheet` the way the container's inner sheet shows it.
template <class Page>
Page* ShownOn(platform::PropertySheet& sheet, CConfigSettings& record, Page* page) {
  page->Attach(&record, nullptr);
  ShowOnSheet(record, sheet, page);
  return page;
}

// A settings sub-page on a record, in a sheet of its own; the record's facade has no server
// behind it (the pages read only its family and firmware).
template <class Page>
struct SubPageBench {
  QApplication& app = platform::uitest::TestApp();  // before any widget
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  commtest::RecordingFrame frame;
  std::unique_ptr<CNorvCommMngr> facade;
  CConfigSettings record;
  CIMPropertySheet sheet{"Instrument Manager"};
  Page* page = new Page;
  explicit SubPageBench(float firmware) {
    facade = std::make_unique<CNorvCommMngr>(&frame, [](void**) { return E_FAIL; });
    facade->m_fFirmwareVersion = firmware;
    dialogs.Clear();  // the facade's word that it has no server
    record.CommMngr = facade.get();
    page->Attach(&record, nullptr);
  }
  void Show() { ShowOnSheet(record, sheet, page); }
};

}  // namespace instmgrtest
