// The check of texts cut short, against small windows with a known fault each: it must name the
// text that is cut (a check that passes everything would hide them) and pass a sound window.
#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/ui/text_audit.h"
#include "platform/ui/ui_test_support.h"

namespace {

constexpr const char* kLong = "Enter the host name or IP address of the remote site";

// A dialog laid out by its layout, with one control added by `add`; when `width` is given the
// dialog is then held at that width, as a window capped by a small screen is.
QStringList Findings(const std::function<void(QDialog&, QVBoxLayout&)>& add, int width = 0, int* judged = nullptr) {
  QDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QPushButton("OK", &dialog));
  add(dialog, *layout);
  if (width > 0) {
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    dialog.setFixedWidth(width);
  }
  dialog.show();
  QCoreApplication::processEvents();
  return platform::uitest::TextFindings(&dialog, judged);
}

TEST(TextAudit, NamesEachTextCutShortAndPassesASoundWindow) {
  platform::uitest::TestApp();
  struct Case {
    const char* what;
    std::function<void(QDialog&, QVBoxLayout&)> add;
    int width;
    QString finding;  // the start of the one finding; empty: none
    int judged = 2;   // OK and the control added
  } cases[] = {
      {"a long label with room", [](QDialog& d, QVBoxLayout& l) { l.addWidget(new QLabel(kLong, &d)); }, 0, ""},
      {"a long label in a narrow window", [](QDialog& d, QVBoxLayout& l) { l.addWidget(new QLabel(kLong, &d)); }, 120,
       QString("\"%1\" (QLabel) has").arg(kLong)},
      {"the same label wrapped",
       [](QDialog& d, QVBoxLayout& l) {
         auto* label = new QLabel(kLong, &d);
         label->setWordWrap(true);
         l.addWidget(label);
       },
       120, "", 1},
      {"a check box in a narrow window",
       [](QDialog& d, QVBoxLayout& l) { l.addWidget(new QCheckBox("Automatically &Launch Viewer App", &d)); }, 120,
       "\"Automatically Launch Viewer App\" (QCheckBox) has"},
      {"a button narrower than its caption",
       [](QDialog& d, QVBoxLayout& l) {
         auto* b = new QPushButton("Upload &Preferences", &d);
         b->setFixedWidth(50);
         l.addWidget(b);
       },
       0, "\"Upload Preferences\" (QPushButton) has"},
      {"a list's choice", [](QDialog& d, QVBoxLayout& l) {
         auto* c = new QComboBox(&d);
         c->addItem(kLong);
         c->setFixedWidth(80);
         l.addWidget(c);
       },
       0, QString("\"%1\" (QComboBox) has").arg(kLong)},
      {"a field's value", [](QDialog& d, QVBoxLayout& l) {
         auto* e = new QLineEdit(kLong, &d);
         e->setFixedWidth(80);
         l.addWidget(e);
       },
       0, QString("\"%1\" (QLineEdit) has").arg(kLong)},
      {"a label wider than the group it sits in",
       [](QDialog& d, QVBoxLayout& l) {
         auto* group = new QGroupBox(&d);
         group->setFixedWidth(100);
         auto* label = new QLabel(kLong, group);
         label->move(0, 20);
         label->adjustSize();
         l.addWidget(group);
       },
       0, QString("\"%1\" (QLabel) has").arg(kLong)},
      {"a label scrolled out of a small area",
       [](QDialog& d, QVBoxLayout& l) {
         auto* area = new QScrollArea(&d);
         area->setWidget(new QLabel(kLong));
         area->setFixedWidth(100);
         l.addWidget(area);
       },
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int judged = 0;
    const QStringList findings = Findings(c.add, c.width, &judged);
    EXPECT_EQ(judged, c.judged);
    if (c.finding.isEmpty()) {
      EXPECT_TRUE(findings.isEmpty()) << findings.join('\n').toStdString();
    } else {
      ASSERT_EQ(findings.size(), 1) << findings.join('\n').toStdString();
      EXPECT_TRUE(findings[0].startsWith(c.finding)) << findings[0].toStdString();
    }
  }
}

}  // namespace
