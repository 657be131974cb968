// The one way the program reads its own text files (the profile, QUENLINK.INI, the connect
// lists, the calibration-history logs, the kernel's tty descriptions). Whatever lies under
// the name, the read ends promptly, within bounded memory, and without an exception: only a
// regular file is read (a named pipe, a directory or a device is refused, never waited on),
// a file larger than the cap is refused rather than taken in part, and lines are split here.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Far above anything the program writes: its profile and logs stay below a few megabytes.
constexpr uint64_t kTextFileMaxBytes = uint64_t(64) << 20;
constexpr size_t kTextLineMaxBytes = size_t(1) << 20;

enum class TextFileStatus {
  Read,        // the text is the whole file
  Missing,     // nothing under that name
  NotAFile,    // a directory, named pipe, socket or device
  TooLarge,    // more bytes than the cap
  LineTooLong, // a line longer than the line cap (see ReadTextLines)
  Unreadable,  // permission, I/O error
};

struct TextFile {
  TextFileStatus status = TextFileStatus::Missing;
  int error = 0;     // errno of a failed open or read
  std::string text;  // empty unless status is Read

  bool ok() const { return status == TextFileStatus::Read; }
  // One short phrase for a message ("is a directory", "is larger than 64 MB", ...).
  std::string Reason() const;
};

// Reads the whole file, refusing what is not a regular file or holds more than maxBytes.
TextFile ReadTextFile(const std::filesystem::path& path, uint64_t maxBytes = kTextFileMaxBytes) noexcept;

// Calls f(line) for every line of text: lines end at LF, a CR before it is dropped, and a last
// line without an end counts. The views point into text.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    start = next;
  }
}

// What a line longer than the cap means: no line the program wrote. A list of entries passes
// it over; a file that the program rewrites from what it read is refused whole (status
// LineTooLong, no lines), so that the rewrite cannot drop it.
enum class LongLine { Skip, Refuse };

// The lines of a file, as ForEachLine splits them. Empty when the file cannot be read.
std::vector<std::string> ReadTextLines(const std::filesystem::path& path, TextFileStatus* status = nullptr,
                                       size_t maxLineBytes = kTextLineMaxBytes, LongLine longLine = LongLine::Refuse);

}  // namespace platform
