#include "controls/typed_text.h"

#include <algorithm>

#include <QLineEdit>
#include <QValidator>

QString CutBetweenCharacters(const QString& text, int limit) {
  if (text.size() <= limit) return text;
  int keep = limit;
  if (keep > 0 && text[keep - 1].isHighSurrogate() && text[keep].isLowSurrogate()) --keep;
  return text.left(keep);
}

QString OneLineName(QString text) {
  for (QChar& c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = u' ';
  return text;
}

namespace {

class OneLineValidator : public QValidator {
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

void KeepOneLine(QLineEdit* edit) { edit->setValidator(new OneLineValidator(edit)); }
