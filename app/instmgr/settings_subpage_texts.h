// Texts and messages of the settings sub-pages: a string resource as a QString, a message box
// through the dialog services (so tests script the answers), and the write-if-different step
// every collect uses.
#pragma once
#include <QComboBox>
#include <QString>

#include <initializer_list>

#include "controls/validated_edit.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"

class QWidget;

namespace settingspage {

inline QString Res(int id) { return QString::fromStdU16String(platform::LoadResString(id)); }

inline int Message(QWidget* parent, int id, unsigned type, const QString& text = {}) {
  platform::MessageRequest r;
  r.text = text.isEmpty() ? Res(id) : text;
  r.type = type;
  r.stringId = id;
  r.parent = parent;
  return platform::Dialogs().Message(r);
}

// Fills a list with texts whose item data is their position.
inline void FillList(QComboBox* list, std::initializer_list<const char*> texts) {
  list->clear();
  int code = 0;
  for (const char* t : texts) list->addItem(t, code++);
}

// Writes value into field when they differ and raises the record's Modified.
template <class Record, class T, class V>
bool Write(Record& r, T& field, const V& value) {
  if (field == static_cast<T>(value)) return false;
  field = static_cast<T>(value);
  r.Modified = 1;
  return true;
}

// Runs an edit's range or length check unless another check of the page is running: a
// refused edit takes the focus back, and the edit losing it must not start a check of its own
// (two refused edits would otherwise hand the focus to each other for ever). False when the
// check refused or did not run.
template <class Check>
bool RunCheck(bool& busy, Check&& check) {
  if (busy) return false;
  busy = true;
  const bool ok = check();
  busy = false;
  return ok;
}

// An edit's value into a field when its range check passes (the edit's own message otherwise).
template <class Record>
bool StoreChecked(bool& busy, Record& r, CMyEdit* edit, int min, int max, int32_t& field) {
  if (!RunCheck(busy, [&] { return edit->ValidateIntRange(min, max, true); })) return false;
  Write(r, field, edit->GetInt());
  return true;
}
template <class Record>
bool StoreChecked(bool& busy, Record& r, CMyEdit* edit, float min, float max, float& field) {
  if (!RunCheck(busy, [&] { return edit->ValidateFloatRange(min, max, true); })) return false;
  Write(r, field, edit->GetFloat());
  return true;
}

}  // namespace settingspage
