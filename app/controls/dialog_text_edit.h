// Multi-line text fields of dialogs and property pages: Tab and Shift+Tab move between the
// fields as they do from every other field, Ctrl+Tab types a tab.
#pragma once

class QPlainTextEdit;

namespace controls {

// Gives the edit that keyboard behaviour; what the edit holds is unchanged.
void UseDialogTabKeys(QPlainTextEdit* edit);

}  // namespace controls
