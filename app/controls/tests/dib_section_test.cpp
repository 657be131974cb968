// Bitmaps kept at their stored depth: file layout and sizes, read back by Qt's own reader,
// drawing, palettes and the clipboard.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <cstring>

#include "controls/dib_section.h"
#include "platform/ui/ui_test_support.h"

namespace {

// The application object must exist before the clipboard is used. The temporary folder goes with
// the fixture, so files saved by one test are not seen by the next, and a failed ASSERT in SetUp
// keeps the test body from running.
struct DibSectionTest : ::testing::Test {
  void SetUp() override {
    platform::uitest::TestApp();
    ASSERT_TRUE(dir.isValid());
  }
  QString Path(const char* name) const { return dir.filePath(name); }
  platform::uitest::TempXdg xdg;
  QTemporaryDir dir;
};

// A header with a colour table of distinct colours (or 5-6-5 masks for bit fields).
BITMAPINFO MakeInfo(LONG w, LONG h, WORD bits, DWORD clrUsed = 0, DWORD compression = BI_RGB) {
  BITMAPINFO info{};
  info.bmiHeader = {40, w, h, 1, bits, compression, 0, 0, 0, clrUsed, 0};
  // Entries are stored blue, green, red. Blue is the index itself, which keeps the 256 entries
  // distinct even though i * 7 wraps in a byte: entry 40 has red 280 - 256 = 24.
  for (int i = 0; i < 256; ++i) info.bmiColors[i] = {BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
  if (compression == BI_BITFIELDS) {
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    // The masks take the place of the first three colour entries, right behind the header.
    std::memcpy(info.bmiColors, masks, sizeof masks);
  }
  return info;
}

// Pixel bytes that stay inside a colour table of `colors` entries.
std::vector<BYTE> Pattern(size_t n, int bits, int colors) {
  std::vector<BYTE> v(n);
  for (size_t i = 0; i < n; ++i) {
    const int a = static_cast<int>(i * 7 + 3);
    // At 4 bits a byte holds two indices, and each is reduced on its own: with 5 colours, i = 0
    // gives a = 3 and the byte 0x31. At the other depths tested whole bytes will do, because both
    // 1-bit values and all 256 8-bit values have a table entry.
    v[i] = bits == 4 ? BYTE((a % colors) << 4 | ((a / 3) % colors)) : BYTE(a * 13 + (a >> 8));
  }
  return v;
}

std::vector<uint8_t> ReadAll(const QString& path) {
  QFile f(path);
  // A failed open does not stop here; the empty result then fails the caller's check of the file
  // size.
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray b = f.readAll();
  return {b.begin(), b.end()};
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is made unsigned before the shift, since as an int a value of 128 or more would
  // run into the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST_F(DibSectionTest, SavedFilesHaveTheLayoutsSizesAndPixels) {
  // The sizes add up a 14-byte file header, a 40-byte info header, 4 bytes per colour or mask, and
  // rows padded to multiples of 4 bytes. A row of 100 pixels takes 50 bytes at 4 bits, padded to
  // 52, and 13 at 1 bit, padded to 16; 101 pixels at 16 bits take 202, padded to 204.
  const struct {
    LONG w, h;
    WORD bits;
    DWORD clrUsed, compression;
    int colors;
    size_t fileSize;
  } cases[] = {
      {100, 50, 8, 0, BI_RGB, 256, 14 + 40 + 1024 + 5000},
      {100, 50, 24, 0, BI_RGB, 0, 14 + 40 + 15000},  // rows of 300 bytes
      {100, 50, 4, 5, BI_RGB, 5, 14 + 40 + 5 * 4 + 52 * 50},
      {100, 50, 1, 0, BI_RGB, 2, 14 + 40 + 8 + 16 * 50},
      {100, -50, 32, 0, BI_RGB, 0, 14 + 40 + 20000},  // top-down rows
      {101, 50, 16, 0, BI_BITFIELDS, 3, 14 + 40 + 12 + 204 * 50},
      {3, 2, 16, 0, BI_RGB, 0, 14 + 40 + 8 * 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.w) + " x " + std::to_string(c.h));
    const BITMAPINFO info = MakeInfo(c.w, c.h, c.bits, c.clrUsed, c.compression);
    const size_t imageBytes = c.fileSize - 14 - 40 - 4 * c.colors;
    // A count of 0 is passed as 256, so Pattern is not handed a zero divisor.
    const std::vector<BYTE> bits = Pattern(imageBytes, c.bits, c.colors ? c.colors : 256);
    CDIBSectionLite dib;
    ASSERT_TRUE(dib.SetBitmap(&info, bits.data()));
    EXPECT_EQ(dib.GetColorCount(), c.colors);
    EXPECT_EQ(dib.GetImageSize(), imageBytes);
    EXPECT_EQ(dib.GetWidth(), c.w);
    ASSERT_TRUE(dib.Save(Path("out.bmp")));

    const std::vector<uint8_t> file = ReadAll(Path("out.bmp"));
    ASSERT_EQ(file.size(), c.fileSize);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // Offsets in the file: 2 is the file size, 6 the reserved words, 10 the start of the pixels.
    // The info header begins at 14, and its image size lies 20 bytes further in, at 34.
    EXPECT_EQ(Le32(file, 2), c.fileSize);
    EXPECT_EQ(Le32(file, 6), 0u);
    EXPECT_EQ(Le32(file, 10), 14 + 40 + 4 * c.colors);
    EXPECT_EQ(Le32(file, 14), 40u);
    EXPECT_EQ(Le32(file, 34), imageBytes);
    // The pattern also fills the padding bytes, so this checks that rows are written exactly as
    // given, padding included and without turning top-down rows over.
    EXPECT_EQ(0, std::memcmp(file.data() + Le32(file, 10), bits.data(), imageBytes));

    // Qt's own reader sees the same pixels as the bitmap draws (at 16 bits, the same to the
    // precision of the stored channels: the two widen 5 bits to 8 differently).
    const QImage back = QImage(Path("out.bmp")).convertToFormat(QImage::Format_RGB32);
    const QImage mine = dib.ToImage();
    // Sizes must agree before the loops below use one image's bounds to read the other.
    ASSERT_EQ(back.size(), mine.size());
    if (c.bits != 16) {
      EXPECT_TRUE(back == mine);
    } else {
      // With 5-6-5 masks green has 6 stored bits, so 2 are dropped; plain 16-bit pixels are 5-5-5,
      // so 3 are dropped as for red and blue.
      const int greenShift = c.compression == BI_BITFIELDS ? 2 : 3;
      for (int y = 0; y < mine.height(); ++y)
        for (int x = 0; x < mine.width(); ++x) {
          const QRgb a = back.pixel(x, y), b = mine.pixel(x, y);
          ASSERT_TRUE(qRed(a) >> 3 == qRed(b) >> 3 && qGreen(a) >> greenShift == qGreen(b) >> greenShift &&
                      qBlue(a) >> 3 == qBlue(b) >> 3)
              << x << "," << y << ": " << std::hex << a << " " << b;
        }
    }
  }
}

TEST_F(DibSectionTest, BottomUpRowsAndColourTableGiveThePixels) {
  // Four pixels at 8 bits fill a row of exactly 4 bytes, so the array below needs no padding.
  BITMAPINFO info = MakeInfo(4, 2, 8);
  // Stored first is the bottom row.
  const BYTE bits[8] = {1, 2, 3, 4, 10, 20, 30, 40};
  CDIBSectionLite dib;
  ASSERT_TRUE(dib.SetBitmap(&info, bits));
  const QImage img = dib.ToImage();
  EXPECT_EQ(img.pixel(0, 1), qRgb(7, 254, 1));     // index 1: red 7, green 254, blue 1
  EXPECT_EQ(img.pixel(3, 0), qRgb(280 & 0xFF, 215, 40));  // index 40
  // Pixels written through the bits show at once.
  dib.GetDIBits()[0] = 0;
  // Byte 0 is the bottom-left pixel, and entry 0 of the table is blue 0, green 255, red 0.
  EXPECT_EQ(dib.ToImage().pixel(0, 1), qRgb(0, 255, 0));
}

TEST_F(DibSectionTest, HeaderRulesAndRefusals) {
  // The count and the table size part ways in places. With 300 colours used at 8 bits the count
  // stops at 256 while the table still takes 300 * 4 = 1200 bytes; 7 colours at 24 bits count as 0
  // but take 28 bytes; bit-field masks count as 3 but add nothing to the table size.
  const struct {
    WORD bits;
    DWORD compression, clrUsed;
    int count, tableBytes;
  } rules[] = {
      {1, BI_RGB, 0, 2, 8},       {4, BI_RGB, 0, 16, 64},     {8, BI_RGB, 0, 256, 1024}, {4, BI_RGB, 5, 5, 20},
      {8, BI_RGB, 300, 256, 1200}, {16, BI_RGB, 0, 0, 0},      {16, BI_BITFIELDS, 0, 3, 0}, {32, BI_BITFIELDS, 0, 3, 0},
      {32, BI_RGB, 0, 0, 0},      {24, BI_RGB, 0, 0, 0},      {24, BI_RGB, 7, 0, 28},
  };
  for (const auto& r : rules) {
    const BITMAPINFO info = MakeInfo(10, 10, r.bits, r.clrUsed, r.compression);
    EXPECT_EQ(DIBColorCount(info.bmiHeader), r.count) << r.bits << "/" << r.clrUsed;
    EXPECT_EQ(DIBColorTableSize(&info.bmiHeader), r.tableBytes) << r.bits << "/" << r.clrUsed;
  }
  // The 12-byte core header has 3-byte entries without a reserved byte: 2 * 3 = 6, 16 * 3 = 48,
  // 256 * 3 = 768. The function takes either kind of header.
  for (const auto& [bits, bytes] : {std::pair{1, 6}, {4, 48}, {8, 768}, {24, 0}}) {
    const BITMAPCOREHEADER core{12, 10, 10, 1, WORD(bits)};
    EXPECT_EQ(DIBColorTableSize(&core), bytes);
  }

  CDIBSectionLite dib;
  EXPECT_FALSE(dib.SetBitmap(nullptr, nullptr));
  auto refused = [&](BITMAPINFO info) {
    const BITMAPINFO good = MakeInfo(4, 4, 8);
    // A good bitmap is loaded first, so that the checks after the refusal prove the old one was
    // dropped and not merely that nothing was there.
    EXPECT_TRUE(dib.SetBitmap(&good, nullptr));
    EXPECT_FALSE(dib.SetBitmap(&info, nullptr));
    EXPECT_TRUE(dib.IsEmpty());
    EXPECT_EQ(dib.GetWidth(), 0);
    EXPECT_EQ(dib.GetImageSize(), 0u);
  };
  refused(MakeInfo(4, 4, 8, 0, BI_RLE8));
  // Bit fields are accepted at 16 bits, as the saved-file cases show, but not at 24.
  refused(MakeInfo(4, 4, 24, 0, BI_BITFIELDS));
  refused(MakeInfo(4, 4, 2));
  refused(MakeInfo(0, 4, 8));
  refused(MakeInfo(4, 0, 8));
  // Rows of 280,000 bytes times 70,000 come to 19.6 billion, far beyond a 32-bit image size.
  refused(MakeInfo(70000, 70000, 32));
  BITMAPINFO planes = MakeInfo(4, 4, 8);
  planes.bmiHeader.biPlanes = 2;
  refused(planes);
  BITMAPINFO core = MakeInfo(4, 4, 8);
  // SetBitmap refuses the core header size, although DIBColorTableSize can measure such a header.
  core.bmiHeader.biSize = 12;
  refused(core);

  // A header's own image size (none, or a wrong one) gives way to the padded rows.
  BITMAPINFO sized = MakeInfo(5, 3, 24);
  sized.bmiHeader.biSizeImage = 999;
  // The buffer is as long as the wrong size claims, so the source can be read to that length
  // without running past its end. The right size is 5 * 3 = 15 bytes, padded to 16, times 3 rows =
  // 48.
  std::vector<BYTE> bits(999, 0x55);
  ASSERT_TRUE(dib.SetBitmap(&sized, bits.data()));
  EXPECT_EQ(dib.GetImageSize(), 48u);
  // The header is packed: its fields are read by value, never bound to a reference.
  EXPECT_EQ(DWORD{dib.GetBitmapInfoHeader().biSizeImage}, 48u);
  sized.bmiHeader.biSizeImage = 16;  // only one row given: the rest stays zero
  ASSERT_TRUE(dib.SetBitmap(&sized, bits.data()));
  EXPECT_EQ(dib.GetDIBits()[15], 0x55);
  EXPECT_EQ(dib.GetDIBits()[16], 0);
}

TEST_F(DibSectionTest, SaveFailuresLeaveNoFile) {
  CDIBSectionLite empty;
  EXPECT_FALSE(empty.Save(Path("empty.bmp")));
  EXPECT_FALSE(QFile::exists(Path("empty.bmp")));
  const BITMAPINFO info = MakeInfo(8, 8, 8);
  CDIBSectionLite dib;
  ASSERT_TRUE(dib.SetBitmap(&info, nullptr));
  EXPECT_FALSE(dib.Save(QString()));
  // Save does not create missing folders.
  EXPECT_FALSE(dib.Save(Path("missing/dir/out.bmp")));
  // A folder where the file should go: nothing is written beside it either.
  ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
  EXPECT_FALSE(dib.Save(Path("taken")));
  // Hidden files are listed too, so a leftover temporary file would be noticed.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(DibSectionTest, StandardPalettes) {
  // A wanted size goes up to the next of 2, 16 and 256; 0 and sizes above 256 give 256.
  const std::pair<int, size_t> sizes[] = {{0, 256}, {1, 2}, {2, 2}, {3, 16}, {16, 16}, {17, 256}, {256, 256}, {257, 256}};
  DibPalette p;
  for (const auto& [wanted, size] : sizes) {
    CreateStandardPalette(p, wanted);
    EXPECT_EQ(p.size(), size) << wanted;
  }
  CreateStandardPalette(p, 2);
  EXPECT_EQ(p, (DibPalette{qRgb(0, 0, 0), qRgb(255, 255, 255)}));
  CreateStandardPalette(p, 16);
  EXPECT_EQ(p[7], qRgb(192, 192, 192));
  EXPECT_EQ(p[8], qRgb(128, 128, 128));
  EXPECT_EQ(p[9], qRgb(255, 0, 0));
  CreateStandardPalette(p, 256);
  // The cube fills entries 10 to 225, which is 6 * 6 * 6 = 216 colours. Blue changes fastest, so
  // entry 11 is the first step of blue, and full red lies at 10 + 5 * 36 = 190.
  EXPECT_EQ(p[10], qRgb(0, 0, 0));    // the cube starts at black
  EXPECT_EQ(p[11], qRgb(0, 0, 44));
  EXPECT_EQ(p[225], qRgb(255, 255, 255));

  // A bitmap with no colour table gets the standard 256; one with a table gets that.
  CDIBSectionLite dib;
  const BITMAPINFO rgb = MakeInfo(2, 2, 24);
  ASSERT_TRUE(dib.SetBitmap(&rgb, nullptr));
  EXPECT_EQ(dib.GetPalette().size(), 256u);
  const BITMAPINFO four = MakeInfo(2, 2, 4, 5);
  ASSERT_TRUE(dib.SetBitmap(&four, nullptr));
  ASSERT_EQ(dib.GetPalette().size(), 5u);
  EXPECT_EQ(dib.GetPalette()[1], qRgb(7, 254, 1));
  // A new palette recolours the table, as far as the table reaches.
  EXPECT_TRUE(dib.SetPalette(DibPalette(300, qRgb(1, 2, 3))) == FALSE);
  // Five of the eight colours find a place: the table keeps its length, as the colour count below
  // confirms.
  EXPECT_TRUE(dib.SetPalette(DibPalette(8, qRgb(9, 8, 7))));
  EXPECT_EQ(dib.ToImage().pixel(0, 0), qRgb(9, 8, 7));
  EXPECT_EQ(dib.GetColorCount(), 5);
  // A null source is refused and leaves the palette in place.
  EXPECT_FALSE(dib.SetPaletteFrom(nullptr));
  EXPECT_EQ(dib.GetPalette().size(), 5u);
}

TEST_F(DibSectionTest, DrawStretchAndEmptyDrawsNothing) {
  QImage target(20, 20, QImage::Format_RGB32);
  target.fill(Qt::white);
  QPainter painter(&target);
  CDIBSectionLite dib;
  EXPECT_FALSE(dib.Draw(&painter, {0, 0}));
  EXPECT_FALSE(dib.Stretch(&painter, {0, 0}, {10, 10}));
  // The painter must be ended here, because it is begun again on the same image further down.
  painter.end();
  EXPECT_EQ(target.pixel(0, 0), qRgb(255, 255, 255));

  BITMAPINFO info = MakeInfo(2, 2, 24);
  // Bytes run blue, green, red, so {0, 0, 255} is red. Two pixels take 6 bytes, and the last two
  // of each row are padding.
  const BYTE bits[16] = {0, 0, 255, 0, 255, 0, 0, 0,  // bottom: red, green
                         255, 0, 0, 0, 0, 0, 0, 0};   // top: blue, black
  ASSERT_TRUE(dib.SetBitmap(&info, bits));
  painter.begin(&target);
  EXPECT_TRUE(dib.Draw(&painter, {3, 2}));
  EXPECT_TRUE(dib.Stretch(&painter, {10, 10}, {4, 4}));
  painter.end();
  EXPECT_EQ(target.pixel(3, 2), qRgb(0, 0, 255));
  EXPECT_EQ(target.pixel(3, 3), qRgb(255, 0, 0));
  EXPECT_EQ(target.pixel(4, 3), qRgb(0, 255, 0));
  // x = 5 is the first column right of the two-pixel bitmap drawn at 3, so it must still be white.
  EXPECT_EQ(target.pixel(5, 2), qRgb(255, 255, 255));
  // Doubled without blending: whole 2 x 2 blocks of one colour.
  for (const auto& [x, y, c] : {std::tuple{10, 10, qRgb(0, 0, 255)}, {11, 11, qRgb(0, 0, 255)},
                                {12, 11, qRgb(0, 0, 0)}, {11, 12, qRgb(255, 0, 0)}, {13, 13, qRgb(0, 255, 0)}})
    EXPECT_EQ(target.pixel(x, y), c) << x << "," << y;
}

TEST_F(DibSectionTest, PaintingThroughTheMemoryContextKeepsTheDepth) {
  // 8 bits with the standard palette: painted near-red lands on the table's first red.
  BITMAPINFO info = MakeInfo(4, 4, 8);
  DibPalette standard;
  CreateStandardPalette(standard, 256);
  for (int i = 0; i < 256; ++i)
    info.bmiColors[i] = {BYTE(qBlue(standard[i])), BYTE(qGreen(standard[i])), BYTE(qRed(standard[i])), 0};
  CDIBSectionLite dib;
  ASSERT_TRUE(dib.SetBitmap(&info, nullptr));
  QPainter* dc = dib.GetMemoryDC();
  ASSERT_NE(dc, nullptr);
  // (250, 5, 5) is not in the table, so the result must be the nearest entry, 190. The fill covers
  // all four rows and so reaches the bottom row, which is stored first; columns 2 and 3 stay as
  // they were.
  dc->fillRect(0, 0, 2, 4, QColor(250, 5, 5));
  dib.ReleaseMemoryDC();
  EXPECT_EQ(dib.GetBitCount(), 8);
  EXPECT_EQ(dib.GetDIBits()[0], 190);  // bottom-left: (255, 0, 0) of the colour cube
  EXPECT_EQ(dib.GetDIBits()[2], 0);    // untouched black
  EXPECT_EQ(dib.ToImage().pixel(1, 0), qRgb(255, 0, 0));

  const BITMAPINFO fields = MakeInfo(3, 1, 16, 0, BI_BITFIELDS);
  ASSERT_TRUE(dib.SetBitmap(&fields, nullptr));
  dib.GetMemoryDC()->fillRect(0, 0, 1, 1, QColor(255, 255, 255));
  dib.ReleaseMemoryDC();
  // White sets all of the 5 + 6 + 5 bits, giving 0xFFFF, and reading it back must widen to a full
  // 255 in each channel.
  EXPECT_EQ(dib.GetDIBits()[0], 0xFF);
  EXPECT_EQ(dib.GetDIBits()[1], 0xFF);
  EXPECT_EQ(dib.ToImage().pixel(0, 0), qRgb(255, 255, 255));
  CDIBSectionLite empty;
  EXPECT_EQ(empty.GetMemoryDC(), nullptr);
}

TEST_F(DibSectionTest, ImagesTakenOverKeepTheirDepthAndPixels) {
  // Widths of 7, 5 and 9 leave rows that need padding: 21 bytes at 24 bits become 24, 5 at 8 bits
  // become 8, and 9 pixels at 1 bit take 2 bytes, padded to 4. A mix-up of row lengths would
  // therefore show in the pixels.
  QImage rgb(7, 3, QImage::Format_ARGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) rgb.setPixel(x, y, qRgb(x * 30, y * 80, 200));
  QImage indexed(5, 2, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(1, 2, 3), qRgb(200, 100, 50)});
  indexed.fill(1);
  indexed.setPixel(4, 1, 0);
  QImage mono(9, 2, QImage::Format_Mono);
  mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  mono.fill(1);
  mono.setPixel(0, 0, 0);
  const struct {
    QImage image;
    int bits, colors;
  } cases[] = {{rgb, 32, 0}, {rgb.convertToFormat(QImage::Format_RGB888), 24, 0}, {indexed, 8, 256}, {mono, 1, 2}};
  for (const auto& c : cases) {
    CDIBSectionLite dib;
    ASSERT_TRUE(dib.SetBitmapFromDDB(c.image));
    EXPECT_EQ(dib.GetBitCount(), c.bits);
    EXPECT_EQ(dib.GetColorCount(), c.colors);
    // QImage's comparison depends on the format too, so the source is brought to RGB32 first.
    EXPECT_TRUE(dib.ToImage() == c.image.convertToFormat(QImage::Format_RGB32)) << c.bits;
  }
  CDIBSectionLite dib;
  const DibPalette grey = {qRgb(9, 9, 9), qRgb(99, 99, 99)};
  // A palette passed in replaces the image's own colours: pixel (0, 0) has index 1 and so shows
  // the second grey.
  ASSERT_TRUE(dib.SetBitmapFromDDB(indexed, &grey));
  EXPECT_EQ(dib.ToImage().pixel(0, 0), qRgb(99, 99, 99));
  EXPECT_FALSE(dib.SetBitmapFromDDB(QImage()));

  ASSERT_TRUE(rgb.save(Path("picture.png")));
  EXPECT_TRUE(dib.LoadResourceBitmap(Path("picture.png")));
  EXPECT_EQ(dib.GetWidth(), 7);
  EXPECT_FALSE(dib.LoadResourceBitmap(Path("none.png")));
  // The failed load also drops the picture loaded just before.
  EXPECT_TRUE(dib.IsEmpty());
}

TEST_F(DibSectionTest, CopyToClipboard) {
  CDIBSectionLite empty;
  EXPECT_FALSE(empty.CopyToClipboard());
  const BITMAPINFO info = MakeInfo(6, 4, 4, 5);
  // Six pixels at 4 bits take 3 bytes, padded to 4, and four rows make the 16 bytes.
  const std::vector<BYTE> bits = Pattern(16, 4, 5);
  CDIBSectionLite dib;
  ASSERT_TRUE(dib.SetBitmap(&info, bits.data()));
  ASSERT_TRUE(dib.CopyToClipboard());
  EXPECT_TRUE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32) == dib.ToImage());
}

}  // namespace
