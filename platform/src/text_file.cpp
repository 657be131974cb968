/*
 * Reads a whole text file into memory under a size cap and reports the outcome as a status with an
 * errno value, not as an exception. ReadTextLines builds on ReadTextFile, splits the text and
 * applies a limit to each line. Reason turns the status and error of a result into the end of a
 * sentence for the user.
 */
#include "platform/text_file.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <new>

#include "platform/file.h"

namespace platform {

std::string TextFile::Reason() const {
  switch (status) {
    case TextFileStatus::Read: return "was read";
    case TextFileStatus::Missing: return "does not exist";
    case TextFileStatus::NotAFile:
      return error == EISDIR ? "is a folder, not a file" : "is not a regular file (a pipe, socket or device)";
    case TextFileStatus::TooLarge: return "is larger than " + std::to_string(kTextFileMaxBytes >> 20) + " MB";
    case TextFileStatus::LineTooLong: return "holds a line too long to be one of its lines";
    case TextFileStatus::Unreadable: return std::string("cannot be read: ") + std::strerror(error);
  }
  return "cannot be read";
}

TextFile ReadTextFile(const std::filesystem::path& path, uint64_t maxBytes) noexcept {
  TextFile out;
  try {
    File f;
    if (!f.Open(path, File::kRead)) {
      // Kept before any other call can change errno; Reason needs it later to tell a folder from a
      // device.
      out.error = errno;
      // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist either.
      out.status = errno == ENOENT || errno == ENOTDIR ? TextFileStatus::Missing
                   : errno == EISDIR || errno == EINVAL ? TextFileStatus::NotAFile
                                                        : TextFileStatus::Unreadable;
      return out;
    }
    if (f.Length() > maxBytes) {
      out.status = TextFileStatus::TooLarge;
      return out;
    }
    // The length is only a hint (kernel files report a page, a growing file more later): read
    // to the end, one byte past the cap at most.
    std::string text;
    // The extra byte tells a file of exactly maxBytes from a larger one: with a cap of 10, an
    // eleventh byte proves it too large.
    text.resize(static_cast<size_t>(std::min<uint64_t>(f.Length(), maxBytes)) + 1);
    size_t have = 0;
    for (;;) {
      if (have == text.size()) {
        if (have > maxBytes) break;
        // Growth always leaves room beyond have, so a Read of 0 means the end and not a full
        // buffer. A file reporting length 0 starts with 1 byte, then gets 4098, unless the cap is
        // lower.
        text.resize(static_cast<size_t>(std::min<uint64_t>(maxBytes + 1, uint64_t(have) * 2 + 4096)));
      }
      const size_t n = f.Read(text.data() + have, text.size() - have);
      if (n == 0) break;
      have += n;
    }
    if (have > maxBytes) {
      out.status = TextFileStatus::TooLarge;
      return out;
    }
    text.resize(have);
    out.text = std::move(text);
    out.status = TextFileStatus::Read;
  } catch (const FileError&) {
    // errno may be 0 here; EIO then gives Reason a cause to name.
    out.error = errno ? errno : EIO;
    out.status = TextFileStatus::Unreadable;
  } catch (const std::bad_alloc&) {
    out.error = ENOMEM;
    out.status = TextFileStatus::Unreadable;
  } catch (...) {
    out.error = EIO;
    out.status = TextFileStatus::Unreadable;
  }
  if (!out.ok()) out.text.clear();
  return out;
}

std::vector<std::string> ReadTextLines(const std::filesystem::path& path, TextFileStatus* status,
                                       size_t maxLineBytes, LongLine longLine) {
  TextFile file = ReadTextFile(path);
  std::vector<std::string> lines;
  bool tooLong = false;
  ForEachLine(file.text, [&](std::string_view line) {
    if (line.size() <= maxLineBytes) lines.emplace_back(line);
    else tooLong = true;
  });
  // Under Refuse one long line discards all the lines. Otherwise just the long ones are missing,
  // and the status stays that of the read.
  if (tooLong && longLine == LongLine::Refuse) {
    lines.clear();
    file.status = TextFileStatus::LineTooLong;
  }
  if (status) *status = file.status;
  return lines;
}

}  // namespace platform
