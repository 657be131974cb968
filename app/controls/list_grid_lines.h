// Grid lines for report lists: a thin line under every row and right of every column, the
// way a report list with grid lines looks (Qt's item views draw none of their own).
#pragma once

class QAbstractItemView;

// Gives `view` a delegate (owned by the view) that draws the lines around each item.
void ShowGridLines(QAbstractItemView* view);
