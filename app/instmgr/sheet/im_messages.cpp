/*
 * Serves resource texts, message boxes and a scoped wait cursor.
 */
#include "instmgr/sheet/im_messages.h"

#include <QCursor>
#include <QGuiApplication>

#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"

QString IMText(int stringId) { return Res(stringId); }

int IMMessage(QWidget* parent, int stringId, unsigned type, const QString& text) {
  platform::MessageRequest r;
  // Empty text falls back to the string resource; the id travels with the request either way.
  r.text = text.isEmpty() ? IMText(stringId) : text;
  r.type = type;
  r.stringId = stringId;
  r.parent = parent;
  return platform::Dialogs().Message(r);
}

// Qt stacks override cursors, so nested instances unwind correctly.
IMWaitCursor::IMWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
IMWaitCursor::~IMWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
