#include "instmgr/preferences/pref_sub_page.h"

#include <algorithm>

#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QValidator>

CIMPrefSubPage::CIMPrefSubPage(const QString& caption, int templateId) : CIMPage(caption, templateId) {
  // The page's own controls replace the base's placeholder line.
  if (QLayout* l = layout())
    while (QLayoutItem* item = l->takeAt(0)) {
      delete item->widget();
      delete item;
    }
}

bool CIMPrefSubPage::OnSetActive() {
  if (InstrumentModeChanged()) return false;
  Update();
  return true;
}

bool CIMPrefSubPage::OnKillActive() {
  Collect();
  return true;
}

bool CIMPrefSubPage::Write(int32_t& field, int32_t value) {
  if (!m_pRecord || field == value) return false;
  field = value;
  m_pRecord->Modified = 1;
  return true;
}

bool CIMPrefSubPage::Write(CString& field, const CString& value) {
  if (!m_pRecord || field == value) return false;
  field = value;
  m_pRecord->Modified = 1;
  return true;
}

void FillCombo(QComboBox* combo, const std::vector<std::pair<QString, int>>& entries, int select) {
  combo->blockSignals(true);
  combo->clear();
  for (const auto& [text, data] : entries) combo->addItem(text, data);
  combo->setCurrentIndex(combo->findData(select));
  combo->blockSignals(false);
}

int SelectedData(const QComboBox* combo) { return combo->currentIndex() < 0 ? -1 : combo->currentData().toInt(); }

namespace {

class PrefOneLineValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& text, int& pos) const override {
    auto lineBreak = [](QChar c) {
      return c == u'\n' || c == u'\r' || c == u'\x85' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    for (;;) {
      const auto at = std::find_if(text.cbegin(), text.cend(), lineBreak);
      if (at == text.cend()) return Acceptable;
      const int brk = static_cast<int>(at - text.cbegin());
      // What was just put in ends at the cursor: from its first line break up to the cursor it
      // is dropped, and what stood after the cursor stays.
      if (brk < pos) {
        text.remove(brk, pos - brk);
        pos = brk;
      } else {
        text.truncate(brk);
      }
    }
  }
};

}  // namespace

void KeepOneLine(QLineEdit* edit) { edit->setValidator(new PrefOneLineValidator(edit)); }
