#include "platform/accel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "platform/window.h"

namespace plt {

void AccelTexSize(int32_t lod, int32_t aspect, int32_t* sizeS, int32_t* sizeT) {
  lod = std::clamp(lod, 0, 8);
  aspect = std::clamp(aspect, 0, 6);
  int32_t longer = 256 >> lod;
  int32_t s = longer, t = longer;
  if (aspect < kAspect1x1) t = longer >> (kAspect1x1 - aspect);
  if (aspect > kAspect1x1) s = longer >> (aspect - kAspect1x1);
  *sizeS = std::max(s, 1);
  *sizeT = std::max(t, 1);
}

uint32_t AccelTexBytes(int32_t lod, int32_t aspect, int32_t format) {
  int32_t s, t;
  AccelTexSize(lod, aspect, &s, &t);
  uint32_t texelBytes = format >= 8 ? 2 : 1;
  return uint32_t(s) * uint32_t(t) * texelBytes;
}

// ---- Default back end ------------------------------------------------------------

namespace {
AccelBackend* gInstalled = nullptr;

AccelBackend& DefaultAccel() {
  static SoftAccel* soft = [] {
    SoftAccelConfig config;
    config.present = true;
    return new SoftAccel(config);
  }();
  return *soft;
}

inline uint16_t To565(uint32_t argb) {
  return uint16_t(((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x001F));
}

inline uint32_t From565(uint16_t p) {
  uint8_t r, g, b;
  Expand565(p, &r, &g, &b);
  return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// Floor of n / d for d > 0.
inline int64_t FloorDiv(int64_t n, int64_t d) {
  int64_t q = n / d;
  if ((n % d) != 0 && n < 0) q--;
  return q;
}
inline int64_t CeilDiv(int64_t n, int64_t d) { return -FloorDiv(-n, d); }

inline uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

inline float Unbias(float v) { return v >= 262144.0f ? v - kSnapBias : v; }

bool Finite(const AccelVertex& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) < 1e6f && std::fabs(v.y) < 1e6f;
}
}  // namespace

AccelBackend& Accel() { return gInstalled ? *gInstalled : DefaultAccel(); }

AccelBackend* AccelInstall(AccelBackend* backend) {
  AccelBackend* old = gInstalled;
  gInstalled = backend;
  return old;
}

// ---- Software rasterizer -----------------------------------------------------------

SoftAccel::SoftAccel(const SoftAccelConfig& config) : config_(config) {
  config_.tmuCount = std::clamp(config_.tmuCount, 1, 2);
  if (config_.boardCount > 1) config_.tmuCount = 2;
}

SoftAccel::~SoftAccel() = default;

void SoftAccel::Init() {
  if (initialised_) return;
  initialised_ = true;
  for (int i = 0; i < config_.tmuCount; i++) tmu_[i].assign(config_.tmuBytes, 0);
  shadingDirty_ = true;
}

void SoftAccel::Shutdown() {
  WinClose();
  for (auto& t : tmu_) std::vector<uint8_t>().swap(t);
  texture_ = {};
  initialised_ = false;
  shadingDirty_ = true;
}

bool SoftAccel::QueryHardware(AccelHardware* hw) {
  queries_++;
  if (config_.queryFails) return false;
  *hw = {};
  hw->boardCount = config_.boardCount;
  hw->boardType[0] = config_.boardType;
  return true;
}

void SoftAccel::SelectBoard(int32_t) {}

void SoftAccel::GetVersion(char* text, size_t size) {
  if (size > 0) std::snprintf(text, size, "SOFTWARE RASTER 1.0");
}

bool SoftAccel::WinOpen(int32_t, int32_t resolution, int32_t, int32_t, int32_t, int32_t, int32_t) {
  int32_t w, h;
  switch (resolution) {
    case kRes320x200: w = 320; h = 200; break;
    case kRes320x240: w = 320; h = 240; break;
    case kRes512x384: w = 512; h = 384; break;
    case kRes640x480: w = 640; h = 480; break;
    case kRes800x600: w = 800; h = 600; break;
    default: return false;
  }
  width_ = w;
  height_ = h;
  for (auto& b : buffers_) b.assign(size_t(w) * h, 0);
  front_ = 0;
  drawBuffer_ = kBufferBack;
  clipMinX_ = clipMinY_ = 0;
  clipMaxX_ = w;
  clipMaxY_ = h;
  return true;
}

void SoftAccel::WinClose() {
  width_ = height_ = 0;
  for (auto& b : buffers_) std::vector<uint16_t>().swap(b);
  lfbLocked_ = -1;
}

const uint16_t* SoftAccel::buffer(int32_t which) const {
  if (width_ == 0) return nullptr;
  return buffers_[which == kBufferFront ? front_ : 1 - front_].data();
}

uint16_t* SoftAccel::buffer(int32_t which) {
  if (width_ == 0) return nullptr;
  return buffers_[which == kBufferFront ? front_ : 1 - front_].data();
}

uint16_t SoftAccel::Pixel(int32_t which, int32_t x, int32_t y) const {
  const uint16_t* b = buffer(which);
  if (!b || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return b[size_t(y) * width_ + x];
}

void SoftAccel::BufferSwap(int32_t) {
  if (width_ == 0) return;
  front_ = 1 - front_;
  swaps_++;
  if (config_.present) Window::Get().Present(buffer(kBufferFront), width_, height_);
}

void SoftAccel::BufferClear(uint32_t color, uint8_t, uint16_t) {
  uint16_t* b = buffer(drawBuffer_);
  if (!b) return;
  // The colour is read in the window's ABGR layout.
  uint32_t argb = (color & 0xFF) << 16 | (color & 0xFF00) | ((color >> 16) & 0xFF);
  uint16_t p = To565(argb);
  for (int32_t y = clipMinY_; y < clipMaxY_; y++)
    std::fill(b + size_t(y) * width_ + clipMinX_, b + size_t(y) * width_ + clipMaxX_, p);
}

void SoftAccel::RenderBuffer(int32_t which) { drawBuffer_ = which == kBufferFront ? kBufferFront : kBufferBack; }

void SoftAccel::ClipWindow(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy) {
  clipMinX_ = std::clamp(minx, 0, width_);
  clipMinY_ = std::clamp(miny, 0, height_);
  clipMaxX_ = std::clamp(maxx, clipMinX_, width_);
  clipMaxY_ = std::clamp(maxy, clipMinY_, height_);
}

void SoftAccel::ColorCombine(int32_t function, int32_t factor, int32_t local, int32_t other, bool invert) {
  colorFn_ = function;
  colorFactor_ = factor;
  colorLocal_ = local;
  colorOther_ = other;
  colorInvert_ = invert;
  shadingDirty_ = true;
}

void SoftAccel::AlphaCombine(int32_t function, int32_t factor, int32_t local, int32_t other, bool invert) {
  alphaFn_ = function;
  alphaFactor_ = factor;
  alphaLocal_ = local;
  alphaOther_ = other;
  alphaInvert_ = invert;
  shadingDirty_ = true;
}

void SoftAccel::AlphaBlendFunction(int32_t rgbSrc, int32_t rgbDst, int32_t, int32_t) {
  blendSrc_ = rgbSrc;
  blendDst_ = rgbDst;
  shadingDirty_ = true;
}

void SoftAccel::ConstantColorValue(uint32_t abgr) { constant_ = abgr; }
void SoftAccel::FogColorValue(uint32_t color) { fog_ = color; }
void SoftAccel::TexCombine(int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool) {}
void SoftAccel::TexCombineFunction(int32_t, int32_t function) {
  texFn_ = function;
  shadingDirty_ = true;
}
void SoftAccel::TexFilterMode(int32_t, int32_t minFilter, int32_t) {
  filter_ = minFilter;
  shadingDirty_ = true;
}
void SoftAccel::TexClampMode(int32_t, int32_t sClamp, int32_t tClamp) {
  clampS_ = sClamp;
  clampT_ = tClamp;
  shadingDirty_ = true;
}
void SoftAccel::DepthBufferMode(int32_t mode) { depthMode_ = mode; }
void SoftAccel::DepthMask(bool enable) { depthMask_ = enable; }

uint32_t SoftAccel::TexMinAddress(int32_t) { return 0; }

uint32_t SoftAccel::TexMaxAddress(int32_t tmu) {
  if (tmu < 0 || tmu >= config_.tmuCount) return 0;
  return config_.tmuBytes;
}

uint32_t SoftAccel::TexCalcMemRequired(int32_t, int32_t largeLod, int32_t aspect, int32_t format) {
  return AccelTexBytes(largeLod, aspect, format);
}

void SoftAccel::TexDownloadMipMap(int32_t tmu, uint32_t start, int32_t, const AccelTexInfo& info) {
  if (tmu < 0 || tmu > 1 || info.data == nullptr) {
    refusedDownloads_++;
    return;
  }
  std::vector<uint8_t>& mem = tmu_[tmu];
  uint64_t bytes = AccelTexBytes(info.largeLod, info.aspect, info.format);
  if (uint64_t(start) + bytes > mem.size()) {
    refusedDownloads_++;
    return;
  }
  std::memcpy(mem.data() + start, info.data, size_t(bytes));
}

void SoftAccel::TexSource(int32_t tmu, uint32_t start, int32_t, const AccelTexInfo& info) {
  texture_.valid = tmu >= 0 && tmu <= 1;
  texture_.tmu = tmu;
  texture_.start = start;
  texture_.format = info.format;
  AccelTexSize(info.largeLod, info.aspect, &texture_.sizeS, &texture_.sizeT);
  shadingDirty_ = true;
}

void SoftAccel::TexDownloadTable(int32_t, int32_t, const uint32_t palette[256]) {
  for (int i = 0; i < 256; i++) {
    palette_[i] = palette[i] & 0xFFFFFF;
    uint64_t c = palette_[i];
    paletteSpread_[i] = (c & 0xFF) | (c & 0xFF00) << 8 | (c & 0xFF0000) << 16;
  }
}

namespace {

inline int64_t FloorToInt(double x) {
  int64_t i = int64_t(x);
  return (double(i) > x) ? i - 1 : i;
}

inline bool Usable(double x) { return std::fabs(x) < 1e12; }

int32_t Log2(int32_t v) {
  int32_t n = 0;
  while ((1 << n) < v) n++;
  return n;
}

inline int64_t Address(int64_t i, int32_t size, bool clamp) {
  if (clamp) return i < 0 ? 0 : i >= size ? size - 1 : i;
  return i & (size - 1);
}

// ARGB spread over four 16-bit lanes and back.
inline uint64_t Spread(uint32_t c) {
  uint64_t x = c;
  return (x & 0xFF) | (x & 0xFF00) << 8 | (x & 0xFF0000) << 16 | (x & 0xFF000000) << 24;
}
inline uint32_t Gather(uint64_t x) {
  return uint32_t((x & 0xFF) | (x >> 8 & 0xFF00) | (x >> 16 & 0xFF0000) | (x >> 24 & 0xFF000000));
}
inline uint64_t Lerp(uint64_t a, uint64_t b, uint32_t f) {
  return ((a * (256 - f) + b * f) >> 8) & 0x00FF00FF00FF00FFull;
}

}  // namespace

// Texel (is, it) already wrapped or clamped, as ARGB with its palette colour.
uint32_t SoftAccel::Texel(int32_t is, int32_t it) const {
  size_t index = size_t(it) * size_t(tex_.sizeS) + size_t(is);
  if (tex_.alphaIndex) {
    const uint8_t* p = tex_.base + 2 * index;
    return uint32_t(p[1]) << 24 | (palette_[p[0]] & 0xFFFFFF);
  }
  return 0xFF000000u | (palette_[tex_.base[index]] & 0xFFFFFF);
}

// s and t are in texels.
uint32_t SoftAccel::Sample(double s, double t) const {
  if (tex_.base == nullptr || !Usable(s) || !Usable(t)) return 0;
  const int32_t ss = tex_.sizeS, st = tex_.sizeT;
  if (!tex_.bilinear)
    return Texel(int32_t(Address(FloorToInt(s), ss, tex_.clampS)), int32_t(Address(FloorToInt(t), st, tex_.clampT)));
  // Texel centres at +0.5; weights in 1/256.
  int64_t u = FloorToInt(s * 256.0 - 128.0), v = FloorToInt(t * 256.0 - 128.0);
  int64_t iu = u >> 8, iv = v >> 8;
  uint32_t fu = uint32_t(u & 255), fv = uint32_t(v & 255);
  int32_t s0 = int32_t(Address(iu, ss, tex_.clampS)), t0 = int32_t(Address(iv, st, tex_.clampT));
  if (fu == 0 && fv == 0) return Texel(s0, t0);
  int32_t s1 = int32_t(Address(iu + 1, ss, tex_.clampS)), t1 = int32_t(Address(iv + 1, st, tex_.clampT));
  uint64_t top = Lerp(Spread(Texel(s0, t0)), Spread(Texel(s1, t0)), fu);
  uint64_t bottom = Lerp(Spread(Texel(s0, t1)), Spread(Texel(s1, t1)), fu);
  return Gather(Lerp(top, bottom, fv));
}

// Colour and alpha of one fragment from its texel, ARGB.
uint32_t SoftAccel::Combine(uint32_t tex) const {
  // Constant colour is ABGR; convert to ARGB.
  uint32_t k = constant_;
  uint32_t constArgb = (k & 0xFF000000u) | (k & 0xFF) << 16 | (k & 0xFF00) | ((k >> 16) & 0xFF);
  uint32_t iter = 0xFF000000u | uint32_t(vertexRgb_[0]) << 16 | uint32_t(vertexRgb_[1]) << 8 | vertexRgb_[2];

  uint32_t local = colorLocal_ == kLocalConstant ? constArgb : iter;
  uint32_t other = colorOther_ == kOtherTexture ? tex : colorOther_ == kOtherConstant ? constArgb : iter;
  uint32_t localA = alphaLocal_ == kLocalConstant ? constArgb >> 24 : 255;
  uint32_t otherA = alphaOther_ == kOtherTexture ? tex >> 24 : alphaOther_ == kOtherConstant ? constArgb >> 24 : 255;

  uint32_t rgb = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t l = Channel(local, shift), o = Channel(other, shift);
    uint32_t f;
    switch (colorFactor_) {
      case kFactorZero: f = 0; break;
      case kFactorLocal: f = l; break;
      case kFactorOtherAlpha: f = otherA; break;
      case kFactorLocalAlpha: f = localA; break;
      default: f = 255; break;
    }
    uint32_t v;
    switch (colorFn_) {
      case kCombineZero: v = 0; break;
      case kCombineLocal: v = l; break;
      case kCombineLocalAlpha: v = localA; break;
      case kCombineScaleOtherAddLocal: v = std::min(o * f / 255 + l, 255u); break;
      default: v = o * f / 255; break;
    }
    if (colorInvert_) v = 255 - v;
    rgb |= v << shift;
  }
  uint32_t fa;
  switch (alphaFactor_) {
    case kFactorZero: fa = 0; break;
    case kFactorLocal:
    case kFactorLocalAlpha: fa = localA; break;
    case kFactorOtherAlpha: fa = otherA; break;
    default: fa = 255; break;
  }
  uint32_t a;
  switch (alphaFn_) {
    case kCombineZero: a = 0; break;
    case kCombineLocal:
    case kCombineLocalAlpha: a = localA; break;
    case kCombineScaleOtherAddLocal: a = std::min(otherA * fa / 255 + localA, 255u); break;
    default: a = otherA * fa / 255; break;
  }
  if (alphaInvert_) a = 255 - a;
  return a << 24 | rgb;
}

uint32_t SoftAccel::Shade(double s, double t) const { return Combine(needTexture_ ? Sample(s, t) : 0); }

namespace {
inline uint32_t BlendWeight(int32_t f, uint32_t a) {
  switch (f) {
    case kBlendZero: return 0;
    case kBlendSrcAlpha: return a;
    case kBlendOneMinusSrcAlpha: return 255 - a;
    default: return 255;
  }
}

// Source over destination with the source's alpha, per channel in 8 bits.
inline uint16_t SourceOver(uint32_t c, uint16_t dst) {
  uint32_t a = c >> 24, d = From565(dst), out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((Channel(c, shift) * a + Channel(d, shift) * (255 - a)) / 255) << shift;
  return To565(out);
}
}  // namespace

void SoftAccel::Put(uint16_t* p, uint32_t argb) const {
  if (replace_) {
    *p = To565(argb);
    return;
  }
  uint32_t a = argb >> 24;
  uint32_t fs = BlendWeight(blendSrc_, a), fd = BlendWeight(blendDst_, a);
  uint32_t dst = From565(*p);
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t v = (Channel(argb, shift) * fs + Channel(dst, shift) * fd) / 255;
    out |= std::min(v, 255u) << shift;
  }
  *p = To565(out);
}

void SoftAccel::SetupShading() {
  auto uses = [](int32_t fn, int32_t factor, int32_t other, int32_t otherWanted) {
    bool usesOther = fn == kCombineScaleOther || fn == kCombineScaleOtherAddLocal;
    return (usesOther && other == otherWanted) || (usesOther && factor == kFactorOtherAlpha && other == otherWanted);
  };
  needTexture_ = texture_.valid && (uses(colorFn_, colorFactor_, colorOther_, kOtherTexture) ||
                                    uses(alphaFn_, alphaFactor_, alphaOther_, kOtherTexture));
  replace_ = blendSrc_ == kBlendOne && blendDst_ == kBlendZero;
  // The texture as drawn; one lying past the end of its unit samples as 0.
  tex_ = {};
  if (texture_.valid) {
    const std::vector<uint8_t>& mem = tmu_[texture_.tmu];
    uint64_t bytes = uint64_t(texture_.sizeS) * uint64_t(texture_.sizeT) *
                     (texture_.format == kTexFormatAlphaIndex88 ? 2u : 1u);
    if (uint64_t(texture_.start) + bytes <= mem.size()) {
      tex_.base = mem.data() + texture_.start;
      tex_.sizeS = texture_.sizeS;
      tex_.sizeT = texture_.sizeT;
      tex_.shiftS = Log2(texture_.sizeS);
      tex_.alphaIndex = texture_.format == kTexFormatAlphaIndex88;
      tex_.clampS = clampS_ == kClampClamp;
      tex_.clampT = clampT_ == kClampClamp;
      tex_.bilinear = filter_ != kFilterPoint;
    }
  }
  if (texFn_ == kTexCombineZero) tex_.base = nullptr;
  // The modes the renderer uses every frame get their own loops.
  bool plainColour = !colorInvert_ && colorFn_ == kCombineScaleOther && colorFactor_ == kFactorOne &&
                     colorOther_ == kOtherTexture;
  bool plainAlpha = !alphaInvert_ && alphaFn_ == kCombineScaleOther && alphaFactor_ == kFactorOne &&
                    alphaOther_ == kOtherTexture;
  bool sourceOver = blendSrc_ == kBlendSrcAlpha && blendDst_ == kBlendOneMinusSrcAlpha;
  if (!colorInvert_ && colorFn_ == kCombineLocal && colorLocal_ == kLocalConstant && replace_)
    fast_ = kFastFlat;
  else if (plainColour && replace_)
    fast_ = kFastTexture;
  else if (plainColour && plainAlpha && sourceOver)
    fast_ = kFastMasked;
  else
    fast_ = kFastNone;
  // Wrapped textures are sampled from fixed-point coordinates.
  fixed_ = needTexture_ && tex_.base != nullptr && !tex_.clampS && !tex_.clampT;
  shadingDirty_ = false;
}

namespace {

// ---- Fixed-point texture coordinates ------------------------------------------------
//
// A coordinate in texels is kept as 32.32 fixed point modulo 2^32 texels:
// with wrapping, every multiple of a texture's size (at most 256) samples the
// same texel, so the arithmetic may overflow freely.  The start of a run is
// floored, so its first texel and weight are exactly the double path's;
// later pixels add a step rounded to 2^-32 texel.  Filtered coordinates
// carry the half-texel offset of the texel centres.

constexpr double kFixOne = 4294967296.0;      // 2^32
constexpr double kWrapPeriod = 2147483648.0;  // 2^31 texels
constexpr uint64_t kHalfTexel = uint64_t(1) << 31;

inline uint64_t ToFixed(double s) {
  if (!(std::fabs(s) < kWrapPeriod)) s -= kWrapPeriod * double(FloorToInt(s / kWrapPeriod));
  return uint64_t(FloorToInt(s * kFixOne));
}

inline uint64_t StepToFixed(double d) {
  if (!(std::fabs(d) < kWrapPeriod)) d -= kWrapPeriod * double(FloorToInt(d / kWrapPeriod));
  return uint64_t(FloorToInt(d * kFixOne + 0.5));
}

// A wrapped texture as the fixed-point samplers read it.
struct FixedTexture {
  const uint8_t* base;
  uint32_t maskS, maskT, shiftS;
  const uint64_t* pal;  // palette over 16-bit lanes, alpha lane empty
};

enum class Filter { kPoint, kAlongS, kBilinear };

// kAlpha: the alpha lane is wanted (it is not when the texel replaces the
// pixel).
template <bool kAlphaIndex, bool kAlpha>
inline uint64_t TexelLanes(const FixedTexture& t, uint32_t i) {
  if constexpr (!kAlpha) return t.pal[t.base[kAlphaIndex ? 2 * i : i]];
  if constexpr (kAlphaIndex) return t.pal[t.base[2 * i]] | uint64_t(t.base[2 * i + 1]) << 48;
  return t.pal[t.base[i]] | uint64_t(255) << 48;
}

// The sample at (u, v) over 16-bit lanes.  kAlongS: the t weight is known to
// be 0 for the whole run, so only the texels along s are read.
template <Filter kFilter, bool kAlphaIndex, bool kAlpha>
[[gnu::always_inline]] inline uint64_t FetchLanes(const FixedTexture& t, uint64_t u, uint64_t v) {
  uint32_t iu = uint32_t(u >> 32), iv = uint32_t(v >> 32);
  uint32_t r0 = (iv & t.maskT) << t.shiftS;
  uint32_t s0 = iu & t.maskS;
  if constexpr (kFilter == Filter::kPoint) return TexelLanes<kAlphaIndex, kAlpha>(t, r0 | s0);
  uint32_t fu = uint32_t(u >> 24) & 255;
  uint32_t s1 = (iu + 1) & t.maskS;
  uint64_t top =
      Lerp(TexelLanes<kAlphaIndex, kAlpha>(t, r0 | s0), TexelLanes<kAlphaIndex, kAlpha>(t, r0 | s1), fu);
  if constexpr (kFilter == Filter::kAlongS) return top;
  uint32_t fv = uint32_t(v >> 24) & 255;
  uint32_t r1 = ((iv + 1) & t.maskT) << t.shiftS;
  uint64_t bottom =
      Lerp(TexelLanes<kAlphaIndex, kAlpha>(t, r1 | s0), TexelLanes<kAlphaIndex, kAlpha>(t, r1 | s1), fu);
  return Lerp(top, bottom, fv);
}

inline uint16_t Pack565(uint64_t x) {
  return uint16_t((x >> 32 & 0xF8) << 8 | (x >> 16 & 0xFC) << 3 | (x & 0xFF) >> 3);
}

// Coordinates along a run: Next() gives the pixel's (u, v) and whether it
// can be sampled at all (far-off coordinates sample as 0).
struct AffineCoords {
  uint64_t u, v, du, dv;
  static constexpr bool kAlwaysUsable = true;
  [[gnu::always_inline]] bool Next(uint64_t* pu, uint64_t* pv) {
    *pu = u;
    *pv = v;
    u += du;
    v += dv;
    return true;
  }
};

// Perspective: s = sow / oow per pixel, in doubles, then fixed point.  A
// row steps its numerators; a column evaluates its planes at each row, as
// the row path does at the start of every row.
struct PerspectiveCoords {
  double sow, tow, oow, dsow, dtow, doow;
  double row, py0;  // columns: the row and the plane's origin
  bool column;
  uint64_t offset;  // half a texel when filtered
  static constexpr bool kAlwaysUsable = false;
  bool Next(uint64_t* pu, uint64_t* pv) {
    double s0 = sow, t0 = tow, w0 = oow;
    if (column) {
      double cy = row + 0.5 - py0;
      s0 = sow + dsow * cy;
      t0 = tow + dtow * cy;
      w0 = oow + doow * cy;
      row += 1.0;
    } else {
      sow += dsow;
      tow += dtow;
      oow += doow;
    }
    double w = w0 != 0.0 ? 1.0 / w0 : 0.0;
    double s = s0 * w, t = t0 * w;
    if (!(Usable(s) && Usable(t))) return false;
    *pu = ToFixed(s) - offset;
    *pv = ToFixed(t) - offset;
    return true;
  }
};

}  // namespace

template <typename Coords, typename Fetch>
void SoftAccel::RunFixed(uint16_t* p, ptrdiff_t stride, int32_t count, Coords c, const Fetch& fetch) {
  uint64_t u, v;
  switch (fast_) {
    case kFastTexture:
      for (int32_t k = 0; k < count; k++, p += stride) {
        bool ok = c.Next(&u, &v);
        if (Coords::kAlwaysUsable || ok) *p = Pack565(fetch(u, v));
        else *p = 0;
      }
      return;
    case kFastMasked:
      for (int32_t k = 0; k < count; k++, p += stride) {
        bool ok = c.Next(&u, &v);
        if (!Coords::kAlwaysUsable && !ok) continue;
        uint64_t x = fetch(u, v);
        uint32_t a = uint32_t(x >> 48) & 0xFF;
        if (a == 255) *p = Pack565(x);
        else if (a != 0) *p = SourceOver(Gather(x), *p);
      }
      return;
    default:
      for (int32_t k = 0; k < count; k++, p += stride) {
        bool ok = c.Next(&u, &v);
        Put(p, Combine((Coords::kAlwaysUsable || ok) ? Gather(fetch(u, v)) : 0));
      }
      return;
  }
}

template <typename Coords>
void SoftAccel::RunTextured(uint16_t* p, ptrdiff_t stride, int32_t count, Coords c, bool alongS) {
  const FixedTexture t{tex_.base, uint32_t(tex_.sizeS - 1), uint32_t(tex_.sizeT - 1), uint32_t(tex_.shiftS),
                       paletteSpread_};
  auto run = [&](auto filter, auto alphaIndex) {
    constexpr Filter kF = decltype(filter)::value;
    constexpr bool kA = decltype(alphaIndex)::value;
    if (fast_ == kFastTexture)
      RunFixed(p, stride, count, c, [&t](uint64_t u, uint64_t v) { return FetchLanes<kF, kA, false>(t, u, v); });
    else
      RunFixed(p, stride, count, c, [&t](uint64_t u, uint64_t v) { return FetchLanes<kF, kA, true>(t, u, v); });
  };
  using Point = std::integral_constant<Filter, Filter::kPoint>;
  using AlongS = std::integral_constant<Filter, Filter::kAlongS>;
  using Bilinear = std::integral_constant<Filter, Filter::kBilinear>;
  if (tex_.alphaIndex) {
    if (!tex_.bilinear) run(Point{}, std::true_type{});
    else if (alongS) run(AlongS{}, std::true_type{});
    else run(Bilinear{}, std::true_type{});
  } else {
    if (!tex_.bilinear) run(Point{}, std::false_type{});
    else if (alongS) run(AlongS{}, std::false_type{});
    else run(Bilinear{}, std::false_type{});
  }
}

// The double path: clamped textures, far-off coordinates, untextured modes.
void SoftAccel::RunDouble(uint16_t* p, ptrdiff_t stride, int32_t count, double s, double t, double oow,
                          double ds, double dt, double doow, bool perspective) {
  for (int32_t k = 0; k < count; k++, p += stride) {
    double ss = s, tt = t;
    if (perspective) {
      double w = oow != 0.0 ? 1.0 / oow : 0.0;
      ss = s * w;
      tt = t * w;
    }
    Put(p, Shade(ss, tt));
    s += ds;
    t += dt;
    oow += doow;
  }
}

void SoftAccel::Run(uint16_t* p, ptrdiff_t stride, int32_t count, const RunStart& r) {
  if (count <= 0) return;
  if (fast_ == kFastFlat) {
    uint32_t k = constant_;
    uint16_t colour = To565((k & 0xFF) << 16 | (k & 0xFF00) | ((k >> 16) & 0xFF));
    if (stride == 1) std::fill(p, p + count, colour);
    else
      for (int32_t i = 0; i < count; i++, p += stride) *p = colour;
    return;
  }
  if (fixed_) {
    const uint64_t offset = tex_.bilinear ? kHalfTexel : 0;
    if (!r.perspective) {
      // Linear along the run: usable at both ends, usable throughout.
      double ds = count > 1 ? r.ds : 0.0, dt = count > 1 ? r.dt : 0.0, last = double(count - 1);
      if (Usable(r.s) && Usable(r.t) && Usable(r.s + ds * last) && Usable(r.t + dt * last)) {
        AffineCoords c{ToFixed(r.s) - offset, ToFixed(r.t) - offset, StepToFixed(ds), StepToFixed(dt)};
        // Along a wall column t stays on a texel centre: no t weight.
        bool alongS = c.dv == 0 && ((c.v >> 24) & 255) == 0;
        RunTextured(p, stride, count, c, alongS);
        return;
      }
    } else {
      PerspectiveCoords c{r.s, r.t, r.oow, r.ds, r.dt, r.doow, r.row, r.py0, r.column, offset};
      RunTextured(p, stride, count, c, false);
      return;
    }
  }
  if (r.perspective && r.column) {
    // Planes evaluated at each row, as at the start of every row.
    for (int32_t k = 0; k < count; k++, p += stride) {
      double cy = (r.row + double(k)) + 0.5 - r.py0;
      RunDouble(p, stride, 1, r.s + r.ds * cy, r.t + r.dt * cy, r.oow + r.doow * cy, 0, 0, 0, true);
    }
    return;
  }
  RunDouble(p, stride, count, r.s, r.t, r.oow, r.ds, r.dt, r.doow, r.perspective);
}

void SoftAccel::DrawTriangle(const AccelVertex& va, const AccelVertex& vb, const AccelVertex& vc) {
  uint16_t* buf = buffer(drawBuffer_);
  if (!buf || !Finite(va) || !Finite(vb) || !Finite(vc)) return;
  const AccelVertex* v[3] = {&va, &vb, &vc};
  // Edges in 1/16 pixel, exact.
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; i++) {
    X[i] = std::lrint(double(v[i]->x) * 16.0);
    Y[i] = std::lrint(double(v[i]->y) * 16.0);
  }
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return;
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
  }
  int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  int64_t rowFirst = std::max<int64_t>(CeilDiv(minY - 8, 16), clipMinY_);
  int64_t rowLast = std::min<int64_t>(FloorDiv(maxY - 8, 16), clipMaxY_ - 1);
  if (rowFirst > rowLast) return;
  int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  int64_t colFirst = std::max<int64_t>(CeilDiv(minX - 8, 16), clipMinX_);
  int64_t colLast = std::min<int64_t>(FloorDiv(maxX - 8, 16), clipMaxX_ - 1);
  if (colFirst > colLast) return;
  vertexRgb_[0] = uint8_t(std::clamp(v[0]->r, 0.0f, 255.0f));
  vertexRgb_[1] = uint8_t(std::clamp(v[0]->g, 0.0f, 255.0f));
  vertexRgb_[2] = uint8_t(std::clamp(v[0]->b, 0.0f, 255.0f));
  if (shadingDirty_) SetupShading();

  // Interpolants as planes over the screen, in texel units.
  double scale = 1.0;
  if (texture_.valid) scale = double(std::max(texture_.sizeS, texture_.sizeT)) / 256.0;
  bool perspective = !(v[0]->tmu[0].oow == v[1]->tmu[0].oow && v[1]->tmu[0].oow == v[2]->tmu[0].oow);
  double px[3], py[3], ps[3], pt[3], pw[3];
  for (int i = 0; i < 3; i++) {
    px[i] = v[i]->x;
    py[i] = v[i]->y;
    double w = v[i]->tmu[0].oow;
    if (perspective) {
      ps[i] = double(v[i]->tmu[0].sow) * scale;
      pt[i] = double(v[i]->tmu[0].tow) * scale;
      pw[i] = w;
    } else {
      double inv = w != 0.0 ? 1.0 / w : 0.0;
      ps[i] = double(v[i]->tmu[0].sow) * inv * scale;
      pt[i] = double(v[i]->tmu[0].tow) * inv * scale;
      pw[i] = 1.0;
    }
  }
  double ex1 = px[1] - px[0], ey1 = py[1] - py[0], ex2 = px[2] - px[0], ey2 = py[2] - py[0];
  double det = ex1 * ey2 - ex2 * ey1;
  if (det == 0.0) return;
  auto plane = [&](const double* p, double* ddx, double* ddy) {
    double d1 = p[1] - p[0], d2 = p[2] - p[0];
    *ddx = (d1 * ey2 - d2 * ey1) / det;
    *ddy = (d2 * ex1 - d1 * ex2) / det;
  };
  double dsdx, dsdy, dtdx, dtdy, dwdx, dwdy;
  plane(ps, &dsdx, &dsdy);
  plane(pt, &dtdx, &dtdy);
  plane(pw, &dwdx, &dwdy);

  // Edge functions E(P) = dx (Py - Ay) - dy (Px - Ax) >= 0 inside, with the
  // top-left rule deciding samples on an edge.
  struct Edge {
    int64_t a, ax, ay, dx, bias;
  } e[3];
  for (int i = 0; i < 3; i++) {
    int j = (i + 1) % 3;
    int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
    bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    e[i] = {-dy, X[i], Y[i], dx, topLeft ? 0 : -1};
  }

  // Tall, narrow triangles (wall and sprite columns are one pixel wide) are
  // drawn as vertical runs, one per column of samples: a column meets the
  // triangle in one run of rows, bounded by each edge where E(column, row)
  // changes sign.  For a column's sample E = K + 16 dx row.
  const int64_t cols = colLast - colFirst + 1, rows = rowLast - rowFirst + 1;
  if (cols < rows && (cols <= 2 || 4 * cols <= rows)) {
    RunStart r;
    r.perspective = perspective;
    r.column = true;
    for (int64_t col = colFirst; col <= colLast; col++) {
      int64_t first = rowFirst, last = rowLast;
      for (const Edge& ed : e) {
        int64_t k = ed.a * (16 * col + 8) + ed.dx * (8 - ed.ay) - ed.a * ed.ax + ed.bias;
        if (ed.dx > 0) first = std::max(first, CeilDiv(-k, 16 * ed.dx));
        else if (ed.dx < 0) last = std::min(last, FloorDiv(k, -16 * ed.dx));
        else if (k < 0) last = first - 1;
      }
      if (first > last) continue;
      double cx = double(col) + 0.5 - px[0], cy = double(first) + 0.5 - py[0];
      if (perspective) {
        // The planes at the column, evaluated per row.
        r.s = ps[0] + dsdx * cx;
        r.t = pt[0] + dtdx * cx;
        r.oow = pw[0] + dwdx * cx;
        r.ds = dsdy;
        r.dt = dtdy;
        r.doow = dwdy;
        r.row = double(first);
        r.py0 = py[0];
      } else {
        r.s = ps[0] + dsdx * cx + dsdy * cy;
        r.t = pt[0] + dtdx * cx + dtdy * cy;
        r.ds = dsdy;
        r.dt = dtdy;
      }
      Run(buf + size_t(first) * width_ + size_t(col), width_, int32_t(last - first + 1), r);
    }
    return;
  }

  // Per edge and row, sample i is inside when a (16 i + 8) + c >= 0.  The
  // bound on i is a quotient whose numerator moves by a constant per row, so
  // it is stepped exactly without dividing again.
  struct Walk {
    int kind;       // 1 lower bound, -1 upper bound, 0 horizontal edge
    int64_t q, r, d, kq, kr;
    int64_t c, dc;  // horizontal edges: c of the row and its step
    int64_t Bound() const { return kind == 1 ? q + (r > 0) : q; }
    void Step() {
      if (kind == 0) {
        c += dc;
        return;
      }
      q += kq;
      r += kr;
      if (r >= d) {
        r -= d;
        q++;
      }
    }
  } walk[3];
  const bool oneRow = rowFirst == rowLast;
  for (int k = 0; k < 3; k++) {
    const Edge& ed = e[k];
    int64_t yc = 16 * rowFirst + 8;
    int64_t c = ed.dx * (yc - ed.ay) - ed.a * ed.ax + ed.bias;
    int64_t n = -(8 * ed.a + c);  // 16 a i >= n
    Walk& w = walk[k];
    if (ed.a == 0) {
      w = {0, 0, 0, 1, 0, 0, c, 16 * ed.dx};
      continue;
    }
    int64_t num, step;
    if (ed.a > 0) {
      w.kind = 1;
      w.d = 16 * ed.a;
      num = n;
      step = -16 * ed.dx;
    } else {
      w.kind = -1;
      w.d = -16 * ed.a;
      num = -n;
      step = 16 * ed.dx;
    }
    w.q = FloorDiv(num, w.d);
    w.r = num - w.q * w.d;
    // A single row (floor and ceiling spans) never steps.
    w.kq = oneRow ? 0 : FloorDiv(step, w.d);
    w.kr = oneRow ? 0 : step - w.kq * w.d;
  }
  RunStart r;
  r.perspective = perspective;
  r.ds = dsdx;
  r.dt = dtdx;
  r.doow = perspective ? dwdx : 0.0;
  for (int64_t j = rowFirst; j <= rowLast; j++) {
    int64_t lo = clipMinX_, hi = clipMaxX_ - 1;
    for (Walk& w : walk) {
      if (w.kind == 1) {
        lo = std::max(lo, w.Bound());
      } else if (w.kind == -1) {
        hi = std::min(hi, w.Bound());
      } else if (w.c < 0) {
        hi = lo - 1;
      }
      w.Step();
    }
    if (lo > hi) continue;
    double cx = double(lo) + 0.5 - px[0], cy = double(j) + 0.5 - py[0];
    r.s = ps[0] + dsdx * cx + dsdy * cy;
    r.t = pt[0] + dtdx * cx + dtdy * cy;
    r.oow = perspective ? pw[0] + dwdx * cx + dwdy * cy : 1.0;
    Run(buf + size_t(j) * width_ + size_t(lo), 1, int32_t(hi - lo + 1), r);
  }
}

void SoftAccel::DrawLine(const AccelVertex& a, const AccelVertex& b) {
  uint16_t* buf = buffer(drawBuffer_);
  if (!buf || !Finite(a) || !Finite(b)) return;
  double x0 = Unbias(a.x), y0 = Unbias(a.y), x1 = Unbias(b.x), y1 = Unbias(b.y);
  int64_t ix0 = int64_t(std::floor(x0)), iy0 = int64_t(std::floor(y0));
  int64_t ix1 = int64_t(std::floor(x1)), iy1 = int64_t(std::floor(y1));
  vertexRgb_[0] = uint8_t(std::clamp(a.r, 0.0f, 255.0f));
  vertexRgb_[1] = uint8_t(std::clamp(a.g, 0.0f, 255.0f));
  vertexRgb_[2] = uint8_t(std::clamp(a.b, 0.0f, 255.0f));
  SetupShading();
  double scale = texture_.valid ? double(std::max(texture_.sizeS, texture_.sizeT)) / 256.0 : 1.0;
  // Bresenham from the first end point up to, not including, the second.
  int64_t dx = std::llabs(ix1 - ix0), dy = std::llabs(iy1 - iy0);
  int64_t sx = ix0 < ix1 ? 1 : -1, sy = iy0 < iy1 ? 1 : -1;
  int64_t n = std::max(dx, dy);
  int64_t err = dx - dy;
  int64_t x = ix0, y = iy0;
  for (int64_t k = 0; k < n; k++) {
    if (x >= clipMinX_ && x < clipMaxX_ && y >= clipMinY_ && y < clipMaxY_) {
      double f = double(k) / double(n);
      double s = (a.tmu[0].sow + (b.tmu[0].sow - a.tmu[0].sow) * f) * scale;
      double t = (a.tmu[0].tow + (b.tmu[0].tow - a.tmu[0].tow) * f) * scale;
      Put(buf + size_t(y) * width_ + size_t(x), Shade(s, t));
    }
    int64_t e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
  }
}

void SoftAccel::DrawPoint(const AccelVertex& a) {
  uint16_t* buf = buffer(drawBuffer_);
  if (!buf || !Finite(a)) return;
  int64_t x = int64_t(std::floor(Unbias(a.x))), y = int64_t(std::floor(Unbias(a.y)));
  if (x < clipMinX_ || x >= clipMaxX_ || y < clipMinY_ || y >= clipMaxY_) return;
  SetupShading();
  double scale = texture_.valid ? double(std::max(texture_.sizeS, texture_.sizeT)) / 256.0 : 1.0;
  Put(buf + size_t(y) * width_ + size_t(x), Shade(a.tmu[0].sow * scale, a.tmu[0].tow * scale));
}

bool SoftAccel::LfbLock(int32_t which, int32_t format, LfbInfo* info) {
  uint16_t* b = buffer(which);
  if (!b || lfbLocked_ >= 0) return false;
  lfbLocked_ = which;
  lfbFormat_ = format;
  if (format == kLfb888) {
    lfb888_.resize(size_t(width_) * height_);
    for (size_t i = 0; i < lfb888_.size(); i++) lfb888_[i] = From565(b[i]);
    info->base = lfb888_.data();
    info->strideBytes = width_ * 4;
  } else {
    info->base = b;
    info->strideBytes = width_ * 2;
  }
  info->format = format;
  return true;
}

void SoftAccel::LfbUnlock(int32_t which) {
  if (lfbLocked_ != which) return;
  uint16_t* b = buffer(which);
  if (b && lfbFormat_ == kLfb888)
    for (size_t i = 0; i < lfb888_.size(); i++) b[i] = To565(lfb888_[i]);
  lfbLocked_ = -1;
}

bool SoftAccel::LfbWriteRegion(int32_t which, int32_t x, int32_t y, int32_t format, int32_t w,
                               int32_t h, int32_t strideBytes, const void* data) {
  uint16_t* b = buffer(which);
  if (!b || format != kLfb565 || w < 0 || h < 0 || strideBytes < 2 * w) return false;
  const uint8_t* src = static_cast<const uint8_t*>(data);
  for (int32_t row = 0; row < h; row++) {
    int64_t yy = int64_t(y) + row;
    if (yy < 0 || yy >= height_) continue;
    for (int32_t col = 0; col < w; col++) {
      int64_t xx = int64_t(x) + col;
      if (xx < 0 || xx >= width_) continue;
      const uint8_t* p = src + size_t(row) * strideBytes + 2 * size_t(col);
      b[size_t(yy) * width_ + size_t(xx)] = uint16_t(p[0] | p[1] << 8);
    }
  }
  return true;
}

}  // namespace plt
