// One device-independent bitmap whose pixel bits the owner writes directly (the screen viewer
// puts the instrument's screen there), drawn at full size or scaled, saved as a ".bmp" file
// in the format's exact byte layout, or copied to the clipboard. Every depth (1, 4, 8, 16, 24
// and 32 bits per pixel) is kept as stored; the pixels are turned into a QImage only to draw.
#pragma once
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/archive.h"
#include "platform/types.h"

class QPainter;

#pragma pack(push, 1)
struct BITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // positive: rows stored bottom-up
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
// The older 12-byte header.
struct BITMAPCOREHEADER {
  DWORD bcSize;
  WORD bcWidth;
  WORD bcHeight;
  WORD bcPlanes;
  WORD bcBitCount;
};
#pragma pack(pop)
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
// A header with room for a full colour table (or the three masks of BI_BITFIELDS).
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[256];
};
static_assert(sizeof(BITMAPFILEHEADER) == 14 && sizeof(BITMAPINFOHEADER) == 40 && sizeof(BITMAPCOREHEADER) == 12);
static_assert(sizeof(RGBQUAD) == 4);

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
constexpr int DIB_RGB_COLORS = 0;

// Colour-table entries of a header: 2, 16 or 256 for 1, 4 or 8 bits; 3 masks for 16 and 32
// bits with BI_BITFIELDS, else 0; a non-zero colours-used value that is not larger wins.
int DIBColorCount(const BITMAPINFOHEADER& header);
// Colour-table bytes after a header whose first DWORD gives its size (40 or the older 12).
int DIBColorTableSize(const void* header);

// A palette: its entries as 0xAARRGGBB.
using DibPalette = std::vector<QRgb>;
// A standard palette of n entries (n outside 1..256: 256; 1 or 2: black and white; 3..16: the
// sixteen basic colours; more: all 256 of the standard table).
void CreateStandardPalette(DibPalette& palette, int n);

class CDIBSectionLite : public CObject {
 public:
  CDIBSectionLite();
  ~CDIBSectionLite() override;
  CDIBSectionLite(const CDIBSectionLite&) = delete;
  CDIBSectionLite& operator=(const CDIBSectionLite&) = delete;

  // Empty again: no bitmap, no palette, a cleared header, no colours.
  void DeleteObject();
  // A new bitmap of the header's size and depth, its colour table taken from info, and a
  // copy of the bits when given (zeros otherwise). 0, and an empty object, for a null info,
  // a size or depth that cannot be held, or compressed rows.
  BOOL SetBitmap(const BITMAPINFO* info, const void* bits);
  // Takes over an image: its depth where a bitmap has one (1, 8, 24 or 16 bits), else 32
  // bits; the given palette, when there is one, becomes the colour table.
  BOOL SetBitmapFromDDB(const QImage& image, const DibPalette* palette = nullptr);
  // Loads an image from a resource (":/...") or file and takes it over.
  BOOL LoadResourceBitmap(const QString& name);

  // The palette from the colour table (a standard one of 256 without a table); 0 without a
  // bitmap.
  BOOL CreatePalette();
  // 1..256 entries become the palette and are copied into the colour table (as many as it
  // holds); otherwise the palette is made again from the table and 0 returned.
  BOOL SetPalette(const DibPalette& entries);
  BOOL SetPaletteFrom(const DibPalette* palette);
  const DibPalette& GetPalette() const { return m_palette; }

  // A painter over a 32-bit copy of the image; ReleaseMemoryDC stores what was painted back
  // into the bits at the bitmap's own depth (nearest table colour at 8 bits and less). Null
  // without a bitmap.
  QPainter* GetMemoryDC();
  void ReleaseMemoryDC();

  // 0, and nothing drawn, without a bitmap.
  BOOL Draw(QPainter* dc, QPoint dest, BOOL forceBackground = FALSE) const;
  // Scaled without smoothing, each pixel repeated or dropped.
  BOOL Stretch(QPainter* dc, QPoint dest, QSize size, BOOL forceBackground = FALSE) const;
  // A ".bmp" file: file header, 40-byte header, colour table, bits; written under a
  // temporary name and renamed. 0 without a bitmap or path, or when the file cannot be
  // written (no file is left then); `reason`, when given, then says why.
  BOOL Save(const QString& path, QString* reason = nullptr) const;
  // The image on the clipboard; false (and a beep) when there is none to put there.
  bool CopyToClipboard() const;

  bool IsEmpty() const { return !m_bHasBitmap; }
  int GetWidth() const { return m_bHasBitmap ? m_info.bmiHeader.biWidth : 0; }
  int GetHeight() const;
  int GetBitCount() const { return m_info.bmiHeader.biBitCount; }
  int GetColorCount() const { return m_nColors; }
  const BITMAPINFOHEADER& GetBitmapInfoHeader() const { return m_info.bmiHeader; }
  const RGBQUAD* GetColorTable() const { return m_info.bmiColors; }
  // The pixel bits, rows padded to 32 bits, as the header orders them.
  BYTE* GetDIBits() { return m_bits.empty() ? nullptr : m_bits.data(); }
  size_t GetImageSize() const { return m_bits.size(); }
  // The pixels as a 32-bit image, top row first (null image without a bitmap).
  QImage ToImage() const;

 private:
  bool m_bHasBitmap = false;
  BITMAPINFO m_info{};
  std::vector<BYTE> m_bits;
  [[maybe_unused]] int m_nColorTableUse = DIB_RGB_COLORS;
  int m_nColors = 0;
  QImage m_memoryImage;
  std::unique_ptr<QPainter> m_memoryDC;
  DibPalette m_palette;
};
