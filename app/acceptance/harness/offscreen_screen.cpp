/*
 * Writes a one-screen JSON configuration to a temporary file and points Qt's offscreen platform at
 * it through environment variables, which has an effect only while no application object exists;
 * the destructor deletes the file.
 */
#include "harness/offscreen_screen.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>

#include <QByteArray>
#include <QCoreApplication>

namespace acceptance {

OffscreenScreenFirst::OffscreenScreenFirst(int width, int height, double scale, bool frameMargins) {
  if (QCoreApplication::instance()) return;
  static std::atomic<int> made{0};
  // Process id and counter together keep names apart between test processes and between objects of
  // one process.
  m_config = std::filesystem::temp_directory_path() /
             ("corvane-screen-" + std::to_string(::getpid()) + "-" + std::to_string(made++) + ".json");
  std::ofstream(m_config) << "{\"windowFrameMargins\": " << (frameMargins ? "true" : "false")
                          << ", \"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": " << width
                          << ", \"height\": " << height << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n";
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + m_config.string()).c_str());
  if (scale != 1.0) qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
}

OffscreenScreenFirst::~OffscreenScreenFirst() {
  std::error_code ec;
  // The path is empty when the constructor returned early.
  if (!m_config.empty()) std::filesystem::remove(m_config, ec);
}

}  // namespace acceptance
