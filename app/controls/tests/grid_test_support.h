// Shared pieces of the grid tests: the test process's Qt application and temporary XDG folders, a
// listener that records the notifications and answers with scripted replies, and a filled
// grid shown offscreen.
#pragma once
#include <QApplication>
#include <functional>
#include <map>
#include <vector>

#include "controls/grid/grid_ctrl.h"
#include "platform/ui/ui_test_support.h"

namespace gridtest {

inline QApplication& App() { return platform::uitest::TestApp(); }

// A member placed before the widgets of a fixture, so the application exists first; it also
// points the XDG folders at temporary ones for the fixture's life.
struct AppFirst {
  AppFirst() { App(); }
  platform::uitest::TempXdg xdg;
};

struct Note {
  int code, row, col;
  bool operator==(const Note& o) const { return code == o.code && row == o.row && col == o.col; }
};

struct Recorder : CGridListener {
  std::vector<Note> notes;
  std::map<int, int> replies;  // code -> reply
  std::function<void(GridDisplayInfo&)> fill;
  std::vector<CellRange> hints;
  int OnGridNotify(const GridNotifyInfo& i) override {
    notes.push_back({i.hdr.code, i.row, i.col});
    auto it = replies.find(i.hdr.code);
    return it == replies.end() ? 0 : it->second;
  }
  void OnGridGetDispInfo(GridDisplayInfo& d) override {
    if (fill) fill(d);
  }
  void OnGridCacheHint(const GridCacheHint& h) override { hints.push_back(h.range); }
  int Count(int code) const {
    int n = 0;
    for (const Note& x : notes) n += x.code == code;
    return n;
  }
};

// rows x cols with one fixed row and column; cell (r, c) reads "r,c" unless given.
inline void Fill(CGridCtrl& g, int rows, int cols, int fixedRows = 1, int fixedCols = 1) {
  g.SetRowCount(rows);
  g.SetColumnCount(cols);
  g.SetFixedRowCount(fixedRows);
  g.SetFixedColumnCount(fixedCols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) g.SetItemText(r, c, QStringLiteral("%1,%2").arg(r).arg(c));
}

}  // namespace gridtest
