/*
 * Stores a bitmap as header, colour table and padded rows, and converts its pixels only when
 * someone paints or wants an image. SetBitmap is where every stored bitmap starts:
 * SetBitmapFromDDB builds a header, calls it and then fills the rows, and LoadResourceBitmap goes
 * through SetBitmapFromDDB. PixelAccess translates between stored pixels and QRgb for ToImage and
 * ReleaseMemoryDC. Painting is a pair of calls: GetMemoryDC opens a painter on a copy, and nothing
 * reaches the stored bits until ReleaseMemoryDC (or another GetMemoryDC) writes the copy back.
 * Save writes the stored bytes without converting them.
 */
#include "controls/dib_section.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <filesystem>

#include "platform/file.h"

namespace {

// Refuse headers that ask for more than a screen grab could ever need.
constexpr int64_t kMaxImageBytes = int64_t{1} << 28;

// Rows are padded to whole 32-bit units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
// units, so 16 bytes.
int64_t RowBytes(int64_t width, int bitCount) { return (width * bitCount + 31) / 32 * 4; }

// Entries of a full colour table: 2, 16 or 256 at 1, 4 or 8 bits per pixel, none above.
int IndexedColors(int bitCount) { return bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0; }

bool IsSupportedDepth(int bitCount) {
  return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
}

// With BI_BITFIELDS the first three table entries hold the red, green and blue masks, so the four
// bytes of an entry are read as one number.
DWORD MaskAt(const RGBQUAD* colors, int i) {
  DWORD m = 0;
  std::memcpy(&m, &colors[i], sizeof m);
  return m;
}

// Scales a masked field to 0..255 with rounding; the mask's bits must be adjacent. With mask
// 0x7C00 the shift is 10 and max is 31, so a field of 16 gives (16 * 255 + 15) / 31 = 132.
int MaskToByte(DWORD value, DWORD mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const uint64_t max = (uint64_t{1} << bits) - 1;
  return static_cast<int>((((value & mask) >> shift) * 255 + max / 2) / max);
}

// The inverse of MaskToByte, rounded too, so a five-bit field survives the round trip: 132 gives
// (132 * 31 + 127) / 255 = 16 again.
DWORD ByteToMask(int byte, DWORD mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const uint64_t max = (uint64_t{1} << std::popcount(mask)) - 1;
  return static_cast<DWORD>(((static_cast<uint64_t>(byte) * max + 127) / 255) << shift) & mask;
}

QRgb FromQuad(const RGBQUAD& q) { return qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue); }
RGBQUAD ToQuad(QRgb c) {
  return {static_cast<BYTE>(qBlue(c)), static_cast<BYTE>(qGreen(c)), static_cast<BYTE>(qRed(c)), 0};
}

// The standard 256 colours: the system's twenty static colours at both ends, a colour cube
// over six levels and a grey ramp between them.
const DibPalette& StandardTable() {
  static const DibPalette table = [] {
    DibPalette t;
    const QRgb first[10] = {qRgb(0, 0, 0),       qRgb(128, 0, 0),     qRgb(0, 128, 0),   qRgb(128, 128, 0),
                            qRgb(0, 0, 128),     qRgb(128, 0, 128),   qRgb(0, 128, 128), qRgb(192, 192, 192),
                            qRgb(192, 220, 192), qRgb(166, 202, 240)};
    const QRgb last[10] = {qRgb(255, 251, 240), qRgb(160, 160, 164), qRgb(128, 128, 128), qRgb(255, 0, 0),
                           qRgb(0, 255, 0),     qRgb(255, 255, 0),   qRgb(0, 0, 255),     qRgb(255, 0, 255),
                           qRgb(0, 255, 255),   qRgb(255, 255, 255)};
    // The cube fills entries 10 to 225 and the ramp 226 to 245, so 10 + 216 + 20 + 10 makes 256.
    // Black stays first and white last, which CreateStandardPalette relies on for its two-entry
    // palette.
    const int levels[6] = {0, 44, 86, 135, 192, 255};
    t.assign(first, first + 10);
    for (int r : levels)
      for (int g : levels)
        for (int b : levels) t.push_back(qRgb(r, g, b));
    for (int i = 0; i < 20; ++i) t.push_back(qRgb(12 * (i + 1), 12 * (i + 1), 12 * (i + 1)));
    t.insert(t.end(), last, last + 10);
    return t;
  }();
  return table;
}

// Reads and writes pixels of the stored bits, row 0 being the top row.
class PixelAccess {
 public:
  // Refers to the header, table and bits without copying them, so they must outlive the accessor.
  PixelAccess(const BITMAPINFO& info, int colors, BYTE* bits)
      : h_(info.bmiHeader), table_(info.bmiColors), colors_(colors), bits_(bits) {
    // Widened before the sign change, because the most negative LONG has no positive counterpart
    // in 32 bits.
    height_ = h_.biHeight < 0 ? -static_cast<int64_t>(h_.biHeight) : h_.biHeight;
    rowBytes_ = RowBytes(h_.biWidth, h_.biBitCount);
    fields_ = h_.biCompression == BI_BITFIELDS;
  }

  QRgb Get(int x, int y) const {
    const BYTE* row = Row(y);
    switch (h_.biBitCount) {
      case 1:
        // The leftmost pixel is the highest bit: x = 10 lies in byte 1, shifted by 5.
        return Index((row[x / 8] >> (7 - x % 8)) & 1);
      case 4:
        return Index((row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF);
      case 8:
        return Index(row[x]);
      case 16: {
        const DWORD v = row[2 * x] | row[2 * x + 1] << 8;
        if (fields_) return qRgb(MaskToByte(v, MaskAt(table_, 0)), MaskToByte(v, MaskAt(table_, 1)), MaskToByte(v, MaskAt(table_, 2)));
        // Without masks a 16-bit pixel has five bits each of red, green and blue, and its top bit
        // is unused.
        return qRgb(MaskToByte(v, 0x7C00), MaskToByte(v, 0x03E0), MaskToByte(v, 0x001F));
      }
      case 24:
        return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
      default: {
        const BYTE* p = row + 4 * x;
        if (!fields_) return qRgb(p[2], p[1], p[0]);
        const DWORD v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24;
        return qRgb(MaskToByte(v, MaskAt(table_, 0)), MaskToByte(v, MaskAt(table_, 1)), MaskToByte(v, MaskAt(table_, 2)));
      }
    }
  }

  // Below 8 bits a byte holds several pixels, so only this pixel's bits are cleared and its
  // neighbours stay. Depths up to 8 store the index of the nearest table colour instead of the
  // colour itself.
  void Set(int x, int y, QRgb c) {
    BYTE* row = Row(y);
    switch (h_.biBitCount) {
      case 1: {
        const int bit = 7 - x % 8;
        row[x / 8] = static_cast<BYTE>((row[x / 8] & ~(1 << bit)) | (Nearest(c) & 1) << bit);
        break;
      }
      case 4: {
        const int shift = x % 2 ? 0 : 4;
        row[x / 2] = static_cast<BYTE>((row[x / 2] & ~(0xF << shift)) | (Nearest(c) & 0xF) << shift);
        break;
      }
      case 8:
        row[x] = static_cast<BYTE>(Nearest(c));
        break;
      case 16: {
        const DWORD v = fields_ ? Pack(c) : ByteToMask(qRed(c), 0x7C00) | ByteToMask(qGreen(c), 0x03E0) | ByteToMask(qBlue(c), 0x001F);
        row[2 * x] = static_cast<BYTE>(v);
        row[2 * x + 1] = static_cast<BYTE>(v >> 8);
        break;
      }
      case 24:
        row[3 * x] = static_cast<BYTE>(qBlue(c));
        row[3 * x + 1] = static_cast<BYTE>(qGreen(c));
        row[3 * x + 2] = static_cast<BYTE>(qRed(c));
        break;
      default: {
        const DWORD v = fields_ ? Pack(c) : static_cast<DWORD>(qBlue(c) | qGreen(c) << 8 | qRed(c) << 16);
        for (int i = 0; i < 4; ++i) row[4 * x + i] = static_cast<BYTE>(v >> (8 * i));
      }
    }
  }

 private:
  BYTE* Row(int y) const {
    // A positive height means bottom-up storage: with 10 rows, y = 0 is stored row 9. With a
    // negative height y is the stored row.
    const int64_t stored = h_.biHeight > 0 ? height_ - 1 - y : y;
    return bits_ + stored * rowBytes_;
  }
  // A table can be shorter than the depth allows, so an index past its end reads as black.
  QRgb Index(int i) const { return i < colors_ ? FromQuad(table_[i]) : qRgb(0, 0, 0); }
  DWORD Pack(QRgb c) const {
    return ByteToMask(qRed(c), MaskAt(table_, 0)) | ByteToMask(qGreen(c), MaskAt(table_, 1)) |
           ByteToMask(qBlue(c), MaskAt(table_, 2));
  }
  // Compares squared RGB distances; the strict comparison keeps the lowest index on a tie. Results
  // are cached per colour, which holds only while the table stays unchanged during the accessor's
  // life.
  int Nearest(QRgb c) {
    auto it = nearest_.find(c);
    if (it != nearest_.end()) return *it;
    int best = 0;
    int bestDistance = INT32_MAX;
    for (int i = 0; i < colors_; ++i) {
      const QRgb t = FromQuad(table_[i]);
      const int dr = qRed(t) - qRed(c), dg = qGreen(t) - qGreen(c), db = qBlue(t) - qBlue(c);
      const int d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    nearest_.insert(c, best);
    return best;
  }

  const BITMAPINFOHEADER& h_;
  const RGBQUAD* table_;
  int colors_;
  BYTE* bits_;
  int64_t height_ = 0;
  int64_t rowBytes_ = 0;
  bool fields_ = false;
  QHash<QRgb, int> nearest_;
};

template <typename T>
void PutLe(std::vector<uint8_t>& out, T v) {
  // Shifts the value out low byte first, so the file's byte order does not depend on the host's. A
  // LONG of -2 becomes FE FF FF FF.
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
}

}  // namespace

int DIBColorCount(const BITMAPINFOHEADER& h) {
  int count = IndexedColors(h.biBitCount);
  if ((h.biBitCount == 16 || h.biBitCount == 32) && h.biCompression == BI_BITFIELDS) count = 3;
  // At 4 bits a colours-used value of 5 gives 5 entries, while 20 is over the limit and leaves 16.
  if (h.biClrUsed != 0 && h.biClrUsed <= static_cast<DWORD>(count)) count = static_cast<int>(h.biClrUsed);
  return count;
}

int DIBColorTableSize(const void* header) {
  DWORD size = 0;
  // Copying the size out, instead of casting the pointer, works at any alignment of the header.
  std::memcpy(&size, header, sizeof size);
  if (size == sizeof(BITMAPCOREHEADER)) {
    BITMAPCOREHEADER core;
    std::memcpy(&core, header, sizeof core);
    // Tables after the 12-byte header have three bytes per colour, not four.
    return IndexedColors(core.bcBitCount) * 3;
  }
  BITMAPINFOHEADER h;
  std::memcpy(&h, header, sizeof h);
  // The colours-used value is a DWORD: keep its product inside an int.
  if (h.biClrUsed != 0) return static_cast<int>(std::min<DWORD>(h.biClrUsed, 0x1FFFFFFF) * 4);
  return IndexedColors(h.biBitCount) * 4;
}

void CreateStandardPalette(DibPalette& palette, int n) {
  const DibPalette& table = StandardTable();
  if (n < 1 || n > 256) n = 256;
  if (n <= 2) {
    palette = {table.front(), table.back()};
  } else if (n <= 16) {
    // Takes the eight outermost colours at each end and leaves out the two static ones next to the
    // cube and the ramp.
    palette.assign(table.begin(), table.begin() + 8);
    palette.insert(palette.end(), table.end() - 8, table.end());
  } else {
    palette = table;
  }
}

CDIBSectionLite::CDIBSectionLite() = default;

CDIBSectionLite::~CDIBSectionLite() { DeleteObject(); }

void CDIBSectionLite::DeleteObject() {
  // The painter must end before the image under it goes. Painting not yet stored by
  // ReleaseMemoryDC is dropped.
  if (m_memoryDC) m_memoryDC->end();
  m_memoryDC.reset();
  m_memoryImage = QImage();
  m_bHasBitmap = false;
  m_bits.clear();
  m_bits.shrink_to_fit();
  m_palette.clear();
  m_info = BITMAPINFO{};
  m_nColors = 0;
}

int CDIBSectionLite::GetHeight() const {
  if (!m_bHasBitmap) return 0;
  const LONG h = m_info.bmiHeader.biHeight;
  return h < 0 ? -h : h;
}

BOOL CDIBSectionLite::SetBitmap(const BITMAPINFO* info, const void* bits) {
  // Emptying comes before the checks, so a refused header leaves an empty object. For the same
  // reason info and bits must not point into this object.
  DeleteObject();
  if (!info) return FALSE;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  // What a section can be made of: a 40-byte header, a positive size, one plane, a known
  // depth, and uncompressed rows (bit fields only at 16 and 32 bits).
  const bool fields = h.biCompression == BI_BITFIELDS;
  if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || height == 0 || h.biPlanes != 1 ||
      !IsSupportedDepth(h.biBitCount) || (h.biCompression != BI_RGB && !fields) ||
      (fields && h.biBitCount != 16 && h.biBitCount != 32))
    return FALSE;
  const int64_t imageBytes = RowBytes(h.biWidth, h.biBitCount) * height;
  if (imageBytes > kMaxImageBytes) return FALSE;

  m_info.bmiHeader = h;
  m_nColors = DIBColorCount(h);
  std::copy(info->bmiColors, info->bmiColors + m_nColors, m_info.bmiColors);
  // The section holds exactly the padded rows; a header that gave no size (or another one)
  // gets that size, so the file written later is always consistent.
  m_info.bmiHeader.biSizeImage = static_cast<DWORD>(imageBytes);
  m_bits.assign(static_cast<size_t>(imageBytes), 0);
  // The caller's bits hold the size its header gave, or the padded rows when it gave none.
  if (bits) std::memcpy(m_bits.data(), bits, h.biSizeImage ? std::min<size_t>(h.biSizeImage, m_bits.size()) : m_bits.size());
  // Set before CreatePalette, which refuses to work without a bitmap.
  m_bHasBitmap = true;
  if (!CreatePalette()) {
    DeleteObject();
    return FALSE;
  }
  return TRUE;
}

BOOL CDIBSectionLite::SetBitmapFromDDB(const QImage& source, const DibPalette* palette) {
  DeleteObject();
  if (source.isNull()) return FALSE;
  QImage image;
  int bitCount = 32;
  switch (source.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
      // Format_Mono has the leftmost pixel in the highest bit, the order PixelAccess reads.
      image = source.convertToFormat(QImage::Format_Mono);
      bitCount = 1;
      break;
    case QImage::Format_Indexed8:
      image = source;
      bitCount = 8;
      break;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
      // BGR888 stores blue, green, red, as a 24-bit row does, so the rows can be copied unchanged.
      image = source.convertToFormat(QImage::Format_BGR888);
      bitCount = 24;
      break;
    case QImage::Format_RGB16:
    case QImage::Format_RGB555:
      // A 5-6-5 image loses its lowest green bit here, since a 16-bit bitmap without masks is read
      // as 5-5-5.
      image = source.convertToFormat(QImage::Format_RGB555);
      bitCount = 16;
      break;
    default:
      image = source.convertToFormat(QImage::Format_RGB32);
  }
  BITMAPINFO info{};
  BITMAPINFOHEADER& h = info.bmiHeader;
  h.biSize = sizeof h;
  h.biWidth = image.width();
  h.biHeight = image.height();
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bitCount);
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<DWORD>(RowBytes(h.biWidth, bitCount) * h.biHeight);
  const QList<QRgb> imageColors = image.colorTable();
  const DibPalette colors = palette ? *palette : DibPalette(imageColors.begin(), imageColors.end());
  const int tableSize = DIBColorCount(h);
  for (int i = 0; i < tableSize && i < static_cast<int>(colors.size()); ++i) info.bmiColors[i] = ToQuad(colors[i]);
  // Null bits give zeroed rows, which the loop below fills.
  if (!SetBitmap(&info, nullptr)) return FALSE;
  // Rows bottom-up, each cut to the bitmap's own padded length.
  const auto rowBytes = static_cast<size_t>(RowBytes(h.biWidth, bitCount));
  for (int y = 0; y < image.height(); ++y) {
    BYTE* dst = m_bits.data() + static_cast<size_t>(image.height() - 1 - y) * rowBytes;
    std::memcpy(dst, image.constScanLine(y), std::min<size_t>(rowBytes, static_cast<size_t>(image.bytesPerLine())));
    // Format_RGB32 keeps 0xFF in the fourth byte; the bitmap's reserved byte is stored as 0.
    if (bitCount == 32)
      for (int x = 0; x < image.width(); ++x) dst[4 * x + 3] = 0;
  }
  // SetBitmap made the palette from the colour table alone. This call keeps all the given entries,
  // even at depths that have no table.
  if (palette) SetPalette(*palette);
  return TRUE;
}

BOOL CDIBSectionLite::LoadResourceBitmap(const QString& name) {
  const QImage image(name);
  if (image.isNull()) {
    // A failed load also drops the bitmap held before, as a failed SetBitmap does.
    DeleteObject();
    return FALSE;
  }
  return SetBitmapFromDDB(image);
}

BOOL CDIBSectionLite::CreatePalette() {
  if (!m_bHasBitmap) return FALSE;
  // Bit-field masks are no colours.
  if (m_nColors == 0 || m_info.bmiHeader.biCompression == BI_BITFIELDS) {
    CreateStandardPalette(m_palette, 256);
    return TRUE;
  }
  m_palette.clear();
  for (int i = 0; i < m_nColors; ++i) m_palette.push_back(FromQuad(m_info.bmiColors[i]));
  return TRUE;
}

BOOL CDIBSectionLite::SetPalette(const DibPalette& entries) {
  if (entries.empty() || entries.size() > 256) {
    CreatePalette();
    return FALSE;
  }
  m_palette = entries;
  // Masks share the table's storage and must not be overwritten. Stored pixel indices stay as they
  // are, so new entries recolour the picture: 20 entries on a 256-colour bitmap replace 0 to 19
  // and leave the others.
  if (m_info.bmiHeader.biCompression != BI_BITFIELDS)
    for (int i = 0; i < m_nColors && i < static_cast<int>(entries.size()); ++i) m_info.bmiColors[i] = ToQuad(entries[i]);
  return TRUE;
}

BOOL CDIBSectionLite::SetPaletteFrom(const DibPalette* palette) {
  if (!palette) {
    CreatePalette();
    return FALSE;
  }
  return SetPalette(*palette);
}

QPainter* CDIBSectionLite::GetMemoryDC() {
  // Stores any painting still open, so the new copy starts from it. The painter belongs to this
  // object and lasts until ReleaseMemoryDC, DeleteObject or the next GetMemoryDC.
  ReleaseMemoryDC();
  if (!m_bHasBitmap) return nullptr;
  m_memoryImage = ToImage();
  m_memoryDC = std::make_unique<QPainter>(&m_memoryImage);
  return m_memoryDC.get();
}

void CDIBSectionLite::ReleaseMemoryDC() {
  if (!m_memoryDC) return;
  m_memoryDC->end();
  m_memoryDC.reset();
  // One accessor for the whole image lets the nearest-colour cache serve all its pixels. The full
  // copy is written back, so changes made directly to the bits since GetMemoryDC are lost.
  PixelAccess pixels(m_info, m_nColors, m_bits.data());
  for (int y = 0; y < m_memoryImage.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(m_memoryImage.constScanLine(y));
    for (int x = 0; x < m_memoryImage.width(); ++x) pixels.Set(x, y, line[x]);
  }
  m_memoryImage = QImage();
}

QImage CDIBSectionLite::ToImage() const {
  if (!m_bHasBitmap) return {};
  QImage image(GetWidth(), GetHeight(), QImage::Format_RGB32);
  // PixelAccess takes writable bits; only Get is used here, so the const object stays unchanged.
  PixelAccess pixels(m_info, m_nColors, const_cast<BYTE*>(m_bits.data()));
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) line[x] = pixels.Get(x, y);
  }
  return image;
}

BOOL CDIBSectionLite::Draw(QPainter* dc, QPoint dest, BOOL /*forceBackground*/) const {
  if (!m_bHasBitmap || !dc) return FALSE;
  dc->drawImage(dest, ToImage());
  return TRUE;
}

BOOL CDIBSectionLite::Stretch(QPainter* dc, QPoint dest, QSize size, BOOL /*forceBackground*/) const {
  if (!m_bHasBitmap || !dc) return FALSE;
  // The saved state keeps the changed render hint from leaking into the caller's later drawing.
  dc->save();
  dc->setRenderHint(QPainter::SmoothPixmapTransform, false);
  dc->drawImage(QRect(dest, size), ToImage());
  dc->restore();
  return TRUE;
}

BOOL CDIBSectionLite::Save(const QString& path, QString* reason) const {
  if (!m_bHasBitmap || path.isEmpty()) {
    if (reason) *reason = m_bHasBitmap ? QStringLiteral("no file name") : QStringLiteral("there is no picture yet");
    return FALSE;
  }
  const DWORD tableBytes = static_cast<DWORD>(4 * m_nColors);
  // 14 + 40 bytes plus the table: 54 for a 24-bit bitmap without a table, 1078 for one with 256
  // colours.
  const DWORD offBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + tableBytes;
  std::vector<uint8_t> out;
  out.reserve(offBits + m_bits.size());
  out.push_back('B');
  out.push_back('M');
  PutLe<DWORD>(out, offBits + static_cast<DWORD>(m_bits.size()));
  PutLe<WORD>(out, 0);
  PutLe<WORD>(out, 0);
  PutLe<DWORD>(out, offBits);
  const BITMAPINFOHEADER& h = m_info.bmiHeader;
  PutLe<DWORD>(out, h.biSize);
  PutLe<LONG>(out, h.biWidth);
  // The sign goes out as stored, because the bits below are written in their stored row order.
  PutLe<LONG>(out, h.biHeight);
  PutLe<WORD>(out, h.biPlanes);
  PutLe<WORD>(out, h.biBitCount);
  PutLe<DWORD>(out, h.biCompression);
  PutLe<DWORD>(out, h.biSizeImage);
  PutLe<LONG>(out, h.biXPelsPerMeter);
  PutLe<LONG>(out, h.biYPelsPerMeter);
  PutLe<DWORD>(out, h.biClrUsed);
  PutLe<DWORD>(out, h.biClrImportant);
  for (int i = 0; i < m_nColors; ++i) {
    const RGBQUAD& q = m_info.bmiColors[i];
    out.insert(out.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, q.rgbReserved});
  }
  out.insert(out.end(), m_bits.begin(), m_bits.end());
  // The whole file is assembled in memory first and handed over in one call; an exception from the
  // write becomes FALSE with its text as the reason.
  try {
    platform::WriteFileAtomically(std::filesystem::path(QFile::encodeName(path).toStdString()), out.data(), out.size());
  } catch (const std::exception& e) {
    if (reason) *reason = QString::fromUtf8(e.what());
    return FALSE;
  }
  return TRUE;
}

bool CDIBSectionLite::CopyToClipboard() const {
  // ToImage gives a null image without a bitmap, which the test below turns into the beep.
  // Painting still open in the memory painter is not included.
  const QImage image = ToImage();
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (image.isNull() || !clipboard) {
    QApplication::beep();
    return false;
  }
  clipboard->setImage(image);
  return true;
}
