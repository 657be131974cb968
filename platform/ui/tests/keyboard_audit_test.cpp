// The keyboard check the window tests rely on, against small windows with a known fault each: it
// must name the fault (a check that passes everything would hide them) and pass a sound window.
#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>

#include "platform/ui/keyboard_audit.h"
#include "platform/ui/ui_test_support.h"

namespace {

// A dialog with a line edit, a time field (Tab walks its parts, then leaves) and OK; `fault`
// adds one more control that shows a fault.
QStringList AuditedFindings(const std::function<void(QDialog&, QFormLayout&)>& fault) {
  QDialog dialog;
  auto* form = new QFormLayout(&dialog);
  auto* name = new QLineEdit(&dialog);
  form->addRow("&Name", name);
  form->addRow("&Start", new QTimeEdit(&dialog));
  if (fault) fault(dialog, *form);
  form->addRow(new QPushButton("OK", &dialog));
  dialog.show();
  dialog.activateWindow();
  if (!QTest::qWaitForWindowActive(&dialog)) return {"not active"};
  name->setFocus();
  QStringList findings = platform::uitest::LetterFindings(&dialog);
  findings << platform::uitest::TabFindings(&dialog);
  return findings;
}

TEST(KeyboardAudit, NamesEachFaultAndPassesASoundWindow) {
  platform::uitest::TestApp();
  struct Case {
    const char* what;
    std::function<void(QDialog&, QFormLayout&)> fault;
    QString finding;  // a part of the one finding; empty: none
  } cases[] = {
      {"sound", nullptr, ""},
      {"a letter twice", [](QDialog& d, QFormLayout& f) { f.addRow(new QCheckBox("&Send", &d)); }, "Alt+S is underlined by"},
      {"a label without a field", [](QDialog& d, QFormLayout& f) { f.addRow(new QLabel("&Level", &d)); }, "leads to no field"},
      {"a note that keeps Tab",
       [](QDialog& d, QFormLayout& f) { f.addRow("Note", new QPlainTextEdit(&d)); }, "keeps Tab to itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QStringList findings = AuditedFindings(c.fault);
    if (c.finding.isEmpty()) {
      EXPECT_TRUE(findings.isEmpty()) << findings.join('\n').toStdString();
    } else {
      ASSERT_FALSE(findings.isEmpty());
      EXPECT_TRUE(findings[0].contains(c.finding)) << findings.join('\n').toStdString();
    }
  }
}

}  // namespace
