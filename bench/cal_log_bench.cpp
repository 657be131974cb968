// The calibration log's two readers at the log's size cap (4 MB) and at a real log's size: the
// merge after every connection (callog::UpdateLog) and the opening of the history window (its
// serial list and rows). A 4-MB log of short lines (hand-edited, kept verbatim) and one of
// 4 MB of calibrations, each of another instrument, are the worst a log within the cap can be.
// Goal: a real log (a few dozen lines) merges and opens far below 100 ms; at the caps the
// merge stays within a few hundred ms and the window within a few seconds. Counters: "lines" of the log, "MB" its size.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QTreeWidget>

#include "instmgr/calhistory/cal_history_dlg.h"
#include "instmgr/calhistory/cal_log.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "records/support/folders_cal.h"

namespace {

namespace fs = std::filesystem;

// A home of the benchmark's own, made before anything reads a folder or the profile.
const fs::path& Home() {
  static const fs::path home = [] {
    char tmpl[] = "/tmp/cal-log-bench-XXXXXX";
    fs::path h = ::mkdtemp(tmpl);
    ::setenv("HOME", h.c_str(), 1);
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
      ::setenv(v, (h / v).c_str(), 1);
    return h;
  }();
  return home;
}

QApplication& App() {
  Home();
  static int argc = 1;
  static char name[] = "cal_log_bench";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

constexpr size_t kCap = size_t(4) << 20;

std::string Calibration(int serial, int day) {
  char line[128];
  std::snprintf(line, sizeof line, "%05d,KLPQ47,--- dB,-26.%02d dB,Mon %02d Feb 2024 10:11:12,BIN,0\r\n", serial,
                day % 100, 1 + day % 28);
  return line;
}

// kind 0: a real log (40 calibrations of one instrument); 1: short unreadable lines up to the
// line cap; 2: calibrations of ever other instruments up to the byte cap.
std::string Log(int kind) {
  std::string text;
  if (kind == 0) {
    for (int i = 0; i < 40; ++i) text += Calibration(1234, i);
    return text;
  }
  for (size_t i = 0; kind == 2 || i < callog::kLogMaxLines; ++i) {
    std::string line = kind == 1 ? "x" + std::to_string(i) + "\r\n" : Calibration(static_cast<int>(i % 100000), static_cast<int>(i / 100000));
    if (text.size() + line.size() > kCap - 16) break;
    text += line;
  }
  return text;
}

CString WriteLog(int kind, benchmark::State& state) {
  App();
  const CString path = GetCalHistoryLogPath(true);
  fs::create_directories(fs::path(platform::ToUtf8(path)).parent_path());
  const std::string text = Log(kind);
  std::ofstream(platform::ToUtf8(path), std::ios::binary) << text;
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["MB"] = static_cast<double>(text.size()) / (1 << 20);
  return path;
}

// An instrument's history block with one calibration in each group, and its check block.
std::vector<uint8_t> HistoryBlock() {
  std::vector<uint8_t> b(callog::kHistoryBlockSize, 0);
  for (int g = 0; g < 5; ++g) {
    const int32_t time = 1700000000 + g * 86400;
    const float value = 0.05f;
    std::memcpy(&b[(g * 11) * 160 + 4], &time, 4);
    std::memcpy(&b[(g * 11) * 160 + 8], &value, 4);
  }
  return b;
}

void BM_UpdateLog(benchmark::State& state) {
  const CString path = WriteLog(static_cast<int>(state.range(0)), state);
  const std::vector<uint8_t> history = HistoryBlock();
  const std::vector<uint8_t> check(callog::kCheckBlockSize, 0);
  for (auto _ : state) benchmark::DoNotOptimize(callog::UpdateLog(path, 1234, u"Q47", history.data(), check.data(), u','));
}
BENCHMARK(BM_UpdateLog)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HistoryWindowOpen(benchmark::State& state) {
  WriteLog(static_cast<int>(state.range(0)), state);
  platform::Profile::WriteInt("Settings", "HistoryType", 1);
  for (auto _ : state) {
    CCalibrationHistoryDlg dlg;
    dlg.OnInitDialog();
    benchmark::DoNotOptimize(dlg.m_list->topLevelItemCount());
  }
}
BENCHMARK(BM_HistoryWindowOpen)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
