// What the Instrument Manager's pages and dialogs share for their texts: a string resource as
// a QString, a message box by string id (so scripted tests answer it by id), and the wait
// cursor for the span of an instrument exchange.
#pragma once
#include <QString>

class QWidget;

QString IMText(int stringId);
// The text of `stringId` (or `text` when given) with these MB_* buttons and icon; the answer.
int IMMessage(QWidget* parent, int stringId, unsigned type, const QString& text = {});

struct IMWaitCursor {
  IMWaitCursor();
  ~IMWaitCursor();
  IMWaitCursor(const IMWaitCursor&) = delete;
  IMWaitCursor& operator=(const IMWaitCursor&) = delete;
};
