// The 3-D accelerator: a deterministic software rasterizer with the state
// model the engine's glue drives (two RGB565 colour buffers, a clip window,
// texture memory per texture unit, one 256-entry texture palette, colour and
// alpha combine, blending), and a recording back end that keeps the calls as
// data.  The glue reaches whichever back end is installed through Accel().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plt {

// ---- Constants ---------------------------------------------------------------

enum AccelResolution : int32_t {
  kRes320x200 = 0, kRes320x240 = 1, kRes512x384 = 3, kRes640x480 = 7, kRes800x600 = 8
};
enum AccelColorFormat : int32_t { kColorFormatArgb = 0, kColorFormatAbgr = 1 };
enum AccelBuffer : int32_t { kBufferFront = 0, kBufferBack = 1 };

enum CombineFunction : int32_t {
  kCombineZero = 0,
  kCombineLocal = 1,
  kCombineLocalAlpha = 2,
  kCombineScaleOther = 3,
  kCombineScaleOtherAddLocal = 4,
};
enum CombineFactor : int32_t {
  kFactorZero = 0,
  kFactorLocal = 1,
  kFactorOtherAlpha = 2,
  kFactorLocalAlpha = 3,
  kFactorOne = 8,
};
enum CombineLocal : int32_t { kLocalIterated = 0, kLocalConstant = 1 };
enum CombineOther : int32_t { kOtherIterated = 0, kOtherTexture = 1, kOtherConstant = 2 };

enum BlendFactor : int32_t {
  kBlendZero = 0,
  kBlendSrcAlpha = 1,
  kBlendOne = 4,
  kBlendOneMinusSrcAlpha = 5,
};

enum TexCombineFn : int32_t { kTexCombineZero = 0, kTexCombineDecal = 1 };
enum TexFilter : int32_t { kFilterPoint = 0, kFilterBilinear = 1 };
enum TexClamp : int32_t { kClampWrap = 0, kClampClamp = 1 };

// Level-of-detail codes: 0 is a longer side of 256 texels, 8 of 1.
// Aspect codes of s size : t size, 8:1 (0) to 1:8 (6).
enum TexAspect : int32_t {
  kAspect8x1 = 0, kAspect4x1, kAspect2x1, kAspect1x1, kAspect1x2, kAspect1x4, kAspect1x8
};
// 8-bit palette index with 8-bit alpha in the high byte.
constexpr int32_t kTexFormatAlphaIndex88 = 14;
constexpr int32_t kTexFormatIndex8 = 5;
constexpr int32_t kMipLevelsBoth = 3;
constexpr int32_t kTexTablePalette = 2;

enum LfbFormat : int32_t { kLfb565 = 0, kLfb888 = 4 };

// Coordinates at or above this carry the line snapping bias.
constexpr float kSnapBias = 786432.0f;

struct AccelVertex {
  float x = 0, y = 0, z = 0, r = 0, g = 0, b = 0, ooz = 0, a = 0, oow = 1.0f;
  struct Tmu {
    float sow = 0, tow = 0, oow = 1.0f;
  } tmu[2];
};

// A texture as the glue describes it; data holds the texels it downloads.
struct AccelTexInfo {
  int32_t smallLod = 0;
  int32_t largeLod = 0;
  int32_t aspect = kAspect1x1;
  int32_t format = kTexFormatAlphaIndex88;
  void* data = nullptr;
};

struct AccelHardware {
  int32_t boardCount = 1;
  int32_t boardType[4] = {};  // 1 is the unsupported single-chip board
};

// Sizes of a texture of one level: texels along s and along t.
void AccelTexSize(int32_t lod, int32_t aspect, int32_t* sizeS, int32_t* sizeT);
// Bytes of one level for a texture record's LOD, aspect and format.
uint32_t AccelTexBytes(int32_t lod, int32_t aspect, int32_t format);

struct LfbInfo {
  void* base = nullptr;
  int32_t strideBytes = 0;
  int32_t format = kLfb565;
};

// ---- The entry points ----------------------------------------------------------

// What every back end provides.  Calls come from one thread; a call that
// cannot be carried out (no window, texture past the unit's memory, a second
// lock) does nothing or answers false, never fails otherwise.
class AccelBackend {
 public:
  virtual ~AccelBackend() = default;

  // Library, boards and window.
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  virtual bool QueryHardware(AccelHardware* hw) = 0;
  virtual void SelectBoard(int32_t board) = 0;
  virtual void GetVersion(char* text, size_t size) = 0;
  virtual bool WinOpen(int32_t window, int32_t resolution, int32_t refresh, int32_t colorFormat, int32_t origin,
                       int32_t colorBuffers, int32_t auxBuffers) = 0;
  virtual void WinClose() = 0;
  virtual void BufferSwap(int32_t interval) = 0;
  virtual void BufferClear(uint32_t color, uint8_t alpha, uint16_t depth) = 0;
  virtual void RenderBuffer(int32_t buffer) = 0;

  // Drawing state.
  virtual void ClipWindow(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy) = 0;
  virtual void ColorCombine(int32_t function, int32_t factor, int32_t local, int32_t other, bool invert) = 0;
  virtual void AlphaCombine(int32_t function, int32_t factor, int32_t local, int32_t other, bool invert) = 0;
  virtual void AlphaBlendFunction(int32_t rgbSrc, int32_t rgbDst, int32_t alphaSrc, int32_t alphaDst) = 0;
  virtual void ConstantColorValue(uint32_t abgr) = 0;
  virtual void FogColorValue(uint32_t color) = 0;
  virtual void TexCombine(int32_t tmu, int32_t rgbFunction, int32_t rgbFactor, int32_t alphaFunction,
                          int32_t alphaFactor, bool rgbInvert, bool alphaInvert) = 0;
  virtual void TexCombineFunction(int32_t tmu, int32_t function) = 0;
  virtual void TexFilterMode(int32_t tmu, int32_t minFilter, int32_t magFilter) = 0;
  virtual void TexClampMode(int32_t tmu, int32_t sClamp, int32_t tClamp) = 0;
  virtual void DepthBufferMode(int32_t mode) = 0;
  virtual void DepthMask(bool enable) = 0;

  // Texture memory and the texture palette.
  virtual uint32_t TexMinAddress(int32_t tmu) = 0;
  virtual uint32_t TexMaxAddress(int32_t tmu) = 0;
  virtual uint32_t TexCalcMemRequired(int32_t smallLod, int32_t largeLod, int32_t aspect, int32_t format) = 0;
  virtual void TexDownloadMipMap(int32_t tmu, uint32_t start, int32_t evenOdd, const AccelTexInfo& info) = 0;
  virtual void TexSource(int32_t tmu, uint32_t start, int32_t evenOdd, const AccelTexInfo& info) = 0;
  virtual void TexDownloadTable(int32_t tmu, int32_t type, const uint32_t palette[256]) = 0;

  // Primitives.
  virtual void DrawTriangle(const AccelVertex& a, const AccelVertex& b, const AccelVertex& c) = 0;
  virtual void DrawLine(const AccelVertex& a, const AccelVertex& b) = 0;
  virtual void DrawPoint(const AccelVertex& a) = 0;

  // Direct access to the colour buffers.
  virtual bool LfbLock(int32_t buffer, int32_t format, LfbInfo* info) = 0;
  virtual void LfbUnlock(int32_t buffer) = 0;
  virtual bool LfbWriteRegion(int32_t buffer, int32_t x, int32_t y, int32_t format, int32_t width, int32_t height,
                              int32_t strideBytes, const void* data) = 0;
};

// The back end the glue talks to; a SoftAccel with presentation is made on
// first use unless one was installed.
AccelBackend& Accel();
// Installs a back end (null restores the default); returns the previous one.
AccelBackend* AccelInstall(AccelBackend* backend);

// ---- The software rasterizer -------------------------------------------------------

struct SoftAccelConfig {
  uint32_t tmuBytes = 2u << 20;  // per texture unit
  int32_t tmuCount = 1;
  int32_t boardCount = 1;
  int32_t boardType = 0;
  bool queryFails = false;
  bool present = false;  // show each swapped frame in the window when one can open
};

class SoftAccel : public AccelBackend {
 public:
  explicit SoftAccel(const SoftAccelConfig& config = {});
  ~SoftAccel() override;

  void Init() override;
  void Shutdown() override;
  bool QueryHardware(AccelHardware* hw) override;
  void SelectBoard(int32_t board) override;
  void GetVersion(char* text, size_t size) override;
  bool WinOpen(int32_t window, int32_t resolution, int32_t refresh, int32_t colorFormat, int32_t origin,
               int32_t colorBuffers, int32_t auxBuffers) override;
  void WinClose() override;
  void BufferSwap(int32_t interval) override;
  void BufferClear(uint32_t color, uint8_t alpha, uint16_t depth) override;
  void RenderBuffer(int32_t buffer) override;
  void ClipWindow(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy) override;
  void ColorCombine(int32_t function, int32_t factor, int32_t local, int32_t other, bool invert) override;
  void AlphaCombine(int32_t function, int32_t factor, int32_t local, int32_t other, bool invert) override;
  void AlphaBlendFunction(int32_t rgbSrc, int32_t rgbDst, int32_t alphaSrc, int32_t alphaDst) override;
  void ConstantColorValue(uint32_t abgr) override;
  void FogColorValue(uint32_t color) override;
  void TexCombine(int32_t tmu, int32_t rgbFunction, int32_t rgbFactor, int32_t alphaFunction, int32_t alphaFactor,
                  bool rgbInvert, bool alphaInvert) override;
  void TexCombineFunction(int32_t tmu, int32_t function) override;
  void TexFilterMode(int32_t tmu, int32_t minFilter, int32_t magFilter) override;
  void TexClampMode(int32_t tmu, int32_t sClamp, int32_t tClamp) override;
  void DepthBufferMode(int32_t mode) override;
  void DepthMask(bool enable) override;
  uint32_t TexMinAddress(int32_t tmu) override;
  uint32_t TexMaxAddress(int32_t tmu) override;
  uint32_t TexCalcMemRequired(int32_t smallLod, int32_t largeLod, int32_t aspect, int32_t format) override;
  void TexDownloadMipMap(int32_t tmu, uint32_t start, int32_t evenOdd, const AccelTexInfo& info) override;
  void TexSource(int32_t tmu, uint32_t start, int32_t evenOdd, const AccelTexInfo& info) override;
  void TexDownloadTable(int32_t tmu, int32_t type, const uint32_t palette[256]) override;
  void DrawTriangle(const AccelVertex& a, const AccelVertex& b, const AccelVertex& c) override;
  void DrawLine(const AccelVertex& a, const AccelVertex& b) override;
  void DrawPoint(const AccelVertex& a) override;
  bool LfbLock(int32_t buffer, int32_t format, LfbInfo* info) override;
  void LfbUnlock(int32_t buffer) override;
  bool LfbWriteRegion(int32_t buffer, int32_t x, int32_t y, int32_t format, int32_t width, int32_t height,
                      int32_t strideBytes, const void* data) override;

  // Inspection for tests, dumps and the presenter.
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool windowOpen() const { return width_ > 0; }
  // kBufferFront or kBufferBack as they stand now.
  const uint16_t* buffer(int32_t which) const;
  uint16_t* buffer(int32_t which);
  uint16_t Pixel(int32_t which, int32_t x, int32_t y) const;
  const std::vector<uint8_t>& tmuMemory(int32_t tmu) const { return tmu_[tmu]; }
  const uint32_t* palette() const { return palette_; }
  uint32_t constantColor() const { return constant_; }
  uint32_t fogColor() const { return fog_; }
  int32_t swaps() const { return swaps_; }
  int32_t queries() const { return queries_; }
  // Downloads refused because they ran past the texture unit's memory.
  int32_t refusedDownloads() const { return refusedDownloads_; }
  const SoftAccelConfig& config() const { return config_; }

 private:
  struct Texture {
    bool valid = false;
    int32_t tmu = 0;
    uint32_t start = 0;
    int32_t sizeS = 0, sizeT = 0;
    int32_t format = 0;
  };
  // Where a run of pixels starts: coordinates in texels at its first pixel
  // and their steps along it; a perspective column keeps its planes at the
  // column and evaluates them per row.
  struct RunStart {
    double s = 0, t = 0, oow = 1, ds = 0, dt = 0, doow = 0;
    double row = 0, py0 = 0;
    bool perspective = false, column = false;
  };
  void SetupShading();
  void Run(uint16_t* p, ptrdiff_t stride, int32_t count, const RunStart& r);
  template <typename Coords>
  void RunTextured(uint16_t* p, ptrdiff_t stride, int32_t count, Coords c, bool alongS);
  template <typename Coords, typename Fetch>
  void RunFixed(uint16_t* p, ptrdiff_t stride, int32_t count, Coords c, const Fetch& fetch);
  void RunDouble(uint16_t* p, ptrdiff_t stride, int32_t count, double s, double t, double oow, double ds, double dt,
                 double doow, bool perspective);
  uint32_t Combine(uint32_t tex) const;
  uint32_t Shade(double s, double t) const;
  void Put(uint16_t* p, uint32_t argb) const;
  uint32_t Sample(double s, double t) const;
  uint32_t Texel(int32_t is, int32_t it) const;

  SoftAccelConfig config_;
  bool initialised_ = false;
  int32_t width_ = 0, height_ = 0;
  std::vector<uint16_t> buffers_[2];
  int32_t front_ = 0;  // index of the front buffer in buffers_
  int32_t drawBuffer_ = kBufferBack;
  int32_t clipMinX_ = 0, clipMinY_ = 0, clipMaxX_ = 0, clipMaxY_ = 0;
  int32_t colorFn_ = kCombineScaleOther, colorFactor_ = kFactorOne, colorLocal_ = kLocalIterated,
          colorOther_ = kOtherTexture;
  bool colorInvert_ = false;
  int32_t alphaFn_ = kCombineScaleOther, alphaFactor_ = kFactorOne, alphaLocal_ = kLocalConstant,
          alphaOther_ = kOtherTexture;
  bool alphaInvert_ = false;
  int32_t blendSrc_ = kBlendOne, blendDst_ = kBlendZero;
  uint32_t constant_ = 0, fog_ = 0;
  int32_t texFn_ = kTexCombineDecal;
  int32_t filter_ = kFilterBilinear;
  int32_t clampS_ = kClampWrap, clampT_ = kClampWrap;
  int32_t depthMode_ = 0;
  bool depthMask_ = false;
  std::vector<uint8_t> tmu_[2];
  Texture texture_;
  uint32_t palette_[256] = {};
  uint64_t paletteSpread_[256] = {};  // the same over 16-bit lanes
  uint8_t vertexRgb_[3] = {};
  std::vector<uint32_t> lfb888_;
  int32_t lfbLocked_ = -1;
  int32_t lfbFormat_ = kLfb565;
  int32_t swaps_ = 0;
  int32_t queries_ = 0;
  int32_t refusedDownloads_ = 0;
  // Set up per primitive.
  bool needTexture_ = false;
  bool replace_ = true;
  struct TexView {
    const uint8_t* base = nullptr;  // null: samples are 0
    int32_t sizeS = 1, sizeT = 1, shiftS = 0;
    bool alphaIndex = true, clampS = false, clampT = false, bilinear = true;
  } tex_;
  enum FastPath { kFastNone, kFastFlat, kFastTexture, kFastMasked } fast_ = kFastNone;
  bool fixed_ = false;         // wrapped texture: fixed-point sampling
  bool shadingDirty_ = true;   // state changed since SetupShading
};

// ---- Recording back end -------------------------------------------------------------

enum class AccelOp : uint8_t {
  Init, Shutdown, QueryHardware, SelectBoard, GetVersion, WinOpen, WinClose, BufferSwap,
  BufferClear, RenderBuffer, ClipWindow, ColorCombine, AlphaCombine, AlphaBlendFunction,
  ConstantColorValue, FogColorValue, TexCombine, TexCombineFunction, TexFilterMode, TexClampMode,
  DepthBufferMode, DepthMask, TexMinAddress, TexMaxAddress, TexCalcMemRequired, TexDownloadMipMap,
  TexSource, TexDownloadTable, DrawTriangle, DrawLine, DrawPoint, LfbLock, LfbUnlock,
  LfbWriteRegion,
};
const char* AccelOpName(AccelOp op);

// One call: its integer arguments in order, its vertices, and the bytes it
// passed by address (texels, palettes, pixel regions).
struct AccelCall {
  AccelOp op;
  std::vector<int64_t> args;
  std::vector<AccelVertex> vertices;
  std::vector<uint8_t> data;
};

// Records every call and forwards it to an inner back end (a SoftAccel of
// its own when none is given), whose answers it returns.
class RecordingAccel : public AccelBackend {
 public:
  explicit RecordingAccel(AccelBackend* inner = nullptr);
  ~RecordingAccel() override;

  std::vector<AccelCall> calls;
  size_t Count(AccelOp op) const;
  AccelBackend& inner() { return *inner_; }

  void Init() override;
  void Shutdown() override;
  bool QueryHardware(AccelHardware* hw) override;
  void SelectBoard(int32_t board) override;
  void GetVersion(char* text, size_t size) override;
  bool WinOpen(int32_t window, int32_t resolution, int32_t refresh, int32_t colorFormat, int32_t origin,
               int32_t colorBuffers, int32_t auxBuffers) override;
  void WinClose() override;
  void BufferSwap(int32_t interval) override;
  void BufferClear(uint32_t color, uint8_t alpha, uint16_t depth) override;
  void RenderBuffer(int32_t buffer) override;
  void ClipWindow(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy) override;
  void ColorCombine(int32_t function, int32_t factor, int32_t local, int32_t other, bool invert) override;
  void AlphaCombine(int32_t function, int32_t factor, int32_t local, int32_t other, bool invert) override;
  void AlphaBlendFunction(int32_t rgbSrc, int32_t rgbDst, int32_t alphaSrc, int32_t alphaDst) override;
  void ConstantColorValue(uint32_t abgr) override;
  void FogColorValue(uint32_t color) override;
  void TexCombine(int32_t tmu, int32_t rgbFunction, int32_t rgbFactor, int32_t alphaFunction, int32_t alphaFactor,
                  bool rgbInvert, bool alphaInvert) override;
  void TexCombineFunction(int32_t tmu, int32_t function) override;
  void TexFilterMode(int32_t tmu, int32_t minFilter, int32_t magFilter) override;
  void TexClampMode(int32_t tmu, int32_t sClamp, int32_t tClamp) override;
  void DepthBufferMode(int32_t mode) override;
  void DepthMask(bool enable) override;
  uint32_t TexMinAddress(int32_t tmu) override;
  uint32_t TexMaxAddress(int32_t tmu) override;
  uint32_t TexCalcMemRequired(int32_t smallLod, int32_t largeLod, int32_t aspect, int32_t format) override;
  void TexDownloadMipMap(int32_t tmu, uint32_t start, int32_t evenOdd, const AccelTexInfo& info) override;
  void TexSource(int32_t tmu, uint32_t start, int32_t evenOdd, const AccelTexInfo& info) override;
  void TexDownloadTable(int32_t tmu, int32_t type, const uint32_t palette[256]) override;
  void DrawTriangle(const AccelVertex& a, const AccelVertex& b, const AccelVertex& c) override;
  void DrawLine(const AccelVertex& a, const AccelVertex& b) override;
  void DrawPoint(const AccelVertex& a) override;
  bool LfbLock(int32_t buffer, int32_t format, LfbInfo* info) override;
  void LfbUnlock(int32_t buffer) override;
  bool LfbWriteRegion(int32_t buffer, int32_t x, int32_t y, int32_t format, int32_t width, int32_t height,
                      int32_t strideBytes, const void* data) override;

 private:
  AccelCall& Add(AccelOp op, std::initializer_list<int64_t> args);
  std::unique_ptr<AccelBackend> owned_;
  AccelBackend* inner_;
};

// Plays recorded calls into a back end (texels and palettes from the
// recording).  Lock and unlock are skipped.
void AccelReplay(const std::vector<AccelCall>& calls, AccelBackend& target);

// ---- Frame dumps ------------------------------------------------------------------

// An RGB565 picture as 24-bit TGA (uncompressed, top-left origin) or PNG
// (8-bit RGB, compressed), written atomically.  EncodePng565 gives an empty
// vector when the picture has no pixels.
bool WriteTga565(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height,
                 std::string* error = nullptr);
bool WritePng565(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height,
                 std::string* error = nullptr);
std::vector<uint8_t> EncodePng565(const uint16_t* pixels, int32_t width, int32_t height);
// Any PNG (palette, grey, alpha, 16-bit) as 8-bit RGB triples, row by row;
// false with *error saying why for anything that is not a readable PNG.
bool DecodePngRgb(const uint8_t* data, size_t size, std::vector<uint8_t>* rgb, int32_t* width, int32_t* height,
                  std::string* error = nullptr);
bool ReadPngRgb(const std::string& path, std::vector<uint8_t>* rgb, int32_t* width, int32_t* height,
                std::string* error = nullptr);
// RGB565 pixels as the 8-bit RGB triples a PNG of them decodes to.
std::vector<uint8_t> Expand565Rgb(const uint16_t* pixels, size_t count);
// 565 to 8 bits per component by bit replication.
inline void Expand565(uint16_t p, uint8_t* r, uint8_t* g, uint8_t* b) {
  uint32_t r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
  *r = uint8_t(r5 << 3 | r5 >> 2);
  *g = uint8_t(g6 << 2 | g6 >> 4);
  *b = uint8_t(b5 << 3 | b5 >> 2);
}

}  // namespace plt
