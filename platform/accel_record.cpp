// The recording back end and the replay of recorded calls.
#include <cstring>

#include "platform/accel.h"

namespace plt {

// Captures a stream of accelerator calls as plain data and plays it back later. Each
// RecordingAccel method appends an AccelCall through Add and then forwards the same call to the
// inner back end, so drawing goes on as usual while the list grows. What callers pass by address
// (texels, palettes, vertices, pixel rows) is copied into the record, because the record outlives
// the call. AccelReplay walks such a list in order and turns every record back into a call on a
// target, so the argument order written by a recording method and the positions read in the
// matching replay case must change together.
const char* AccelOpName(AccelOp op) {
  // Indexed by the numeric value of AccelOp, so the names must stand in the order of the
  // enumerators. An operation added to only one of the two lists would shift the later names.
  static const char* const kNames[] = {
      "Init", "Shutdown", "QueryHardware", "SelectBoard", "GetVersion", "WinOpen", "WinClose",
      "BufferSwap", "BufferClear", "RenderBuffer", "ClipWindow", "ColorCombine", "AlphaCombine",
      "AlphaBlendFunction", "ConstantColorValue", "FogColorValue", "TexCombine",
      "TexCombineFunction", "TexFilterMode", "TexClampMode", "DepthBufferMode", "DepthMask",
      "TexMinAddress", "TexMaxAddress", "TexCalcMemRequired", "TexDownloadMipMap", "TexSource",
      "TexDownloadTable", "DrawTriangle", "DrawLine", "DrawPoint", "LfbLock", "LfbUnlock",
      "LfbWriteRegion"};
  size_t i = size_t(op);
  // The table has 34 names, so values 0 to 33 find one and a value such as 34, cast from an
  // integer, gives "?" instead of reading past the end.
  return i < sizeof kNames / sizeof kNames[0] ? kNames[i] : "?";
}

// A back end passed in is borrowed: owned_ stays empty, the destructor leaves it alone, and it
// must stay alive for as long as calls are forwarded.
RecordingAccel::RecordingAccel(AccelBackend* inner) : inner_(inner) {
  if (inner_ == nullptr) {
    // Built with the default configuration, in which present is false.
    owned_ = std::make_unique<SoftAccel>();
    inner_ = owned_.get();
  }
}

RecordingAccel::~RecordingAccel() = default;

// Scans the whole list on each call; the comparison adds 1 for a match and 0 otherwise.
size_t RecordingAccel::Count(AccelOp op) const {
  size_t n = 0;
  for (const AccelCall& c : calls) n += c.op == op;
  return n;
}

// The reference points into the calls vector and lasts only until the next Add may reallocate it.
// Callers therefore fill in vertices or data at once, before forwarding.
AccelCall& RecordingAccel::Add(AccelOp op, std::initializer_list<int64_t> args) {
  calls.push_back(AccelCall{op, std::vector<int64_t>(args), {}, {}});
  return calls.back();
}

void RecordingAccel::Init() {
  // The record is made before forwarding, here and in the methods below, so a call that the inner
  // back end refuses is recorded too.
  Add(AccelOp::Init, {});
  inner_->Init();
}
void RecordingAccel::Shutdown() {
  Add(AccelOp::Shutdown, {});
  inner_->Shutdown();
}
bool RecordingAccel::QueryHardware(AccelHardware* hw) {
  // The answer goes straight to the caller and is not kept in the record.
  Add(AccelOp::QueryHardware, {});
  return inner_->QueryHardware(hw);
}
void RecordingAccel::SelectBoard(int32_t board) {
  Add(AccelOp::SelectBoard, {board});
  inner_->SelectBoard(board);
}
void RecordingAccel::GetVersion(char* text, size_t size) {
  // Only the buffer size is kept; the text written by the inner back end is not.
  Add(AccelOp::GetVersion, {int64_t(size)});
  inner_->GetVersion(text, size);
}
bool RecordingAccel::WinOpen(int32_t window, int32_t resolution, int32_t refresh, int32_t colorFormat,
                             int32_t origin, int32_t colorBuffers, int32_t auxBuffers) {
  Add(AccelOp::WinOpen, {window, resolution, refresh, colorFormat, origin, colorBuffers, auxBuffers});
  return inner_->WinOpen(window, resolution, refresh, colorFormat, origin, colorBuffers, auxBuffers);
}
void RecordingAccel::WinClose() {
  Add(AccelOp::WinClose, {});
  inner_->WinClose();
}
void RecordingAccel::BufferSwap(int32_t interval) {
  Add(AccelOp::BufferSwap, {interval});
  inner_->BufferSwap(interval);
}
void RecordingAccel::BufferClear(uint32_t color, uint8_t alpha, uint16_t depth) {
  // The unsigned colour widens to 64 bits without changing sign: 0xFFFFFFFF is stored as
  // 4294967295, and replay narrows it back to the same 32 bits.
  Add(AccelOp::BufferClear, {color, alpha, depth});
  inner_->BufferClear(color, alpha, depth);
}
void RecordingAccel::RenderBuffer(int32_t buffer) {
  Add(AccelOp::RenderBuffer, {buffer});
  inner_->RenderBuffer(buffer);
}
void RecordingAccel::ClipWindow(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy) {
  Add(AccelOp::ClipWindow, {minx, miny, maxx, maxy});
  inner_->ClipWindow(minx, miny, maxx, maxy);
}
void RecordingAccel::ColorCombine(int32_t function, int32_t factor, int32_t local, int32_t other,
                                  bool invert) {
  Add(AccelOp::ColorCombine, {function, factor, local, other, invert});
  inner_->ColorCombine(function, factor, local, other, invert);
}
void RecordingAccel::AlphaCombine(int32_t function, int32_t factor, int32_t local, int32_t other,
                                  bool invert) {
  Add(AccelOp::AlphaCombine, {function, factor, local, other, invert});
  inner_->AlphaCombine(function, factor, local, other, invert);
}
void RecordingAccel::AlphaBlendFunction(int32_t rgbSrc, int32_t rgbDst, int32_t alphaSrc,
                                        int32_t alphaDst) {
  Add(AccelOp::AlphaBlendFunction, {rgbSrc, rgbDst, alphaSrc, alphaDst});
  inner_->AlphaBlendFunction(rgbSrc, rgbDst, alphaSrc, alphaDst);
}
void RecordingAccel::ConstantColorValue(uint32_t abgr) {
  Add(AccelOp::ConstantColorValue, {abgr});
  inner_->ConstantColorValue(abgr);
}
void RecordingAccel::FogColorValue(uint32_t color) {
  Add(AccelOp::FogColorValue, {color});
  inner_->FogColorValue(color);
}
void RecordingAccel::TexCombine(int32_t tmu, int32_t rgbFunction, int32_t rgbFactor,
                                int32_t alphaFunction, int32_t alphaFactor, bool rgbInvert,
                                bool alphaInvert) {
  Add(AccelOp::TexCombine, {tmu, rgbFunction, rgbFactor, alphaFunction, alphaFactor, rgbInvert, alphaInvert});
  inner_->TexCombine(tmu, rgbFunction, rgbFactor, alphaFunction, alphaFactor, rgbInvert, alphaInvert);
}
void RecordingAccel::TexCombineFunction(int32_t tmu, int32_t function) {
  Add(AccelOp::TexCombineFunction, {tmu, function});
  inner_->TexCombineFunction(tmu, function);
}
void RecordingAccel::TexFilterMode(int32_t tmu, int32_t minFilter, int32_t magFilter) {
  Add(AccelOp::TexFilterMode, {tmu, minFilter, magFilter});
  inner_->TexFilterMode(tmu, minFilter, magFilter);
}
void RecordingAccel::TexClampMode(int32_t tmu, int32_t sClamp, int32_t tClamp) {
  Add(AccelOp::TexClampMode, {tmu, sClamp, tClamp});
  inner_->TexClampMode(tmu, sClamp, tClamp);
}
void RecordingAccel::DepthBufferMode(int32_t mode) {
  Add(AccelOp::DepthBufferMode, {mode});
  inner_->DepthBufferMode(mode);
}
void RecordingAccel::DepthMask(bool enable) {
  Add(AccelOp::DepthMask, {enable});
  inner_->DepthMask(enable);
}
uint32_t RecordingAccel::TexMinAddress(int32_t tmu) {
  Add(AccelOp::TexMinAddress, {tmu});
  return inner_->TexMinAddress(tmu);
}
uint32_t RecordingAccel::TexMaxAddress(int32_t tmu) {
  Add(AccelOp::TexMaxAddress, {tmu});
  return inner_->TexMaxAddress(tmu);
}
uint32_t RecordingAccel::TexCalcMemRequired(int32_t smallLod, int32_t largeLod, int32_t aspect,
                                            int32_t format) {
  Add(AccelOp::TexCalcMemRequired, {smallLod, largeLod, aspect, format});
  return inner_->TexCalcMemRequired(smallLod, largeLod, aspect, format);
}
void RecordingAccel::TexDownloadMipMap(int32_t tmu, uint32_t start, int32_t evenOdd,
                                       const AccelTexInfo& info) {
  // The texture description takes positions 3 to 6, where the info helper in AccelReplay reads it.
  AccelCall& c = Add(AccelOp::TexDownloadMipMap,
                     {tmu, start, evenOdd, info.smallLod, info.largeLod, info.aspect, info.format});
  if (info.data) {
    const uint8_t* p = static_cast<const uint8_t*>(info.data);
    // The copy has the size of the single level at largeLod, so info.data must hold at least that
    // many bytes. With null data the record keeps no texels.
    c.data.assign(p, p + AccelTexBytes(info.largeLod, info.aspect, info.format));
  }
  inner_->TexDownloadMipMap(tmu, start, evenOdd, info);
}
void RecordingAccel::TexSource(int32_t tmu, uint32_t start, int32_t evenOdd, const AccelTexInfo& info) {
  // Same argument layout as TexDownloadMipMap, so one helper decodes both. Texels are not copied,
  // as this call only selects a texture by its start address.
  Add(AccelOp::TexSource, {tmu, start, evenOdd, info.smallLod, info.largeLod, info.aspect, info.format});
  inner_->TexSource(tmu, start, evenOdd, info);
}
void RecordingAccel::TexDownloadTable(int32_t tmu, int32_t type, const uint32_t palette[256]) {
  AccelCall& c = Add(AccelOp::TexDownloadTable, {tmu, type});
  // 256 entries of 4 bytes, stored low byte first whatever the host's byte order: 0x11223344
  // becomes 44 33 22 11.
  c.data.resize(1024);
  for (int i = 0; i < 256; i++)
    for (int b = 0; b < 4; b++) c.data[4 * i + b] = uint8_t(palette[i] >> (8 * b));
  inner_->TexDownloadTable(tmu, type, palette);
}
void RecordingAccel::DrawTriangle(const AccelVertex& a, const AccelVertex& b, const AccelVertex& c) {
  // The vertices are copied whole, so the caller may reuse its own after the call.
  Add(AccelOp::DrawTriangle, {}).vertices = {a, b, c};
  inner_->DrawTriangle(a, b, c);
}
void RecordingAccel::DrawLine(const AccelVertex& a, const AccelVertex& b) {
  Add(AccelOp::DrawLine, {}).vertices = {a, b};
  inner_->DrawLine(a, b);
}
void RecordingAccel::DrawPoint(const AccelVertex& a) {
  Add(AccelOp::DrawPoint, {}).vertices = {a};
  inner_->DrawPoint(a);
}
bool RecordingAccel::LfbLock(int32_t buffer, int32_t format, LfbInfo* info) {
  // The address and stride returned in info are not recorded, and pixels the caller writes through
  // that address do not pass through the recorder.
  Add(AccelOp::LfbLock, {buffer, format});
  return inner_->LfbLock(buffer, format, info);
}
void RecordingAccel::LfbUnlock(int32_t buffer) {
  Add(AccelOp::LfbUnlock, {buffer});
  inner_->LfbUnlock(buffer);
}
bool RecordingAccel::LfbWriteRegion(int32_t buffer, int32_t x, int32_t y, int32_t format, int32_t width,
                                    int32_t height, int32_t strideBytes, const void* data) {
  // The caller's stride is left out because the rows are repacked below; replay derives its own
  // from the width.
  AccelCall& c = Add(AccelOp::LfbWriteRegion, {buffer, x, y, format, width, height});
  // Kept packed: 2 bytes a pixel, rows one after another.
  if (data && width > 0 && height > 0 && strideBytes >= 2 * width) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // With width 3 and a stride of 8, each row gives 6 bytes and the 2 bytes of padding are
    // dropped, so two rows make 12 bytes.
    for (int32_t r = 0; r < height; r++)
      c.data.insert(c.data.end(), p + size_t(r) * strideBytes, p + size_t(r) * strideBytes + 2 * size_t(width));
  }
  // Forwarded with the original pointer and stride, even when the checks above left the record
  // without pixels.
  return inner_->LfbWriteRegion(buffer, x, y, format, width, height, strideBytes, data);
}

// Return values are ignored, so a call the target refuses does not stop the replay.
void AccelReplay(const std::vector<AccelCall>& calls, AccelBackend& t) {
  for (const AccelCall& c : calls) {
    const std::vector<int64_t>& a = c.args;
    // A missing argument reads as 0. Cases that index a directly need that argument to be present
    // in the record.
    auto arg = [&](size_t i) { return i < a.size() ? int32_t(a[i]) : 0; };
    // Leaves data null; the download case sets it from the recorded bytes.
    auto info = [&]() {
      AccelTexInfo ti;
      ti.smallLod = arg(3);
      ti.largeLod = arg(4);
      ti.aspect = arg(5);
      ti.format = arg(6);
      return ti;
    };
    switch (c.op) {
      case AccelOp::Init: t.Init(); break;
      case AccelOp::Shutdown: t.Shutdown(); break;
      case AccelOp::QueryHardware: {
        // Queries are repeated for their effect on the target, with the answer going to a scratch
        // variable.
        AccelHardware hw;
        t.QueryHardware(&hw);
        break;
      }
      case AccelOp::SelectBoard: t.SelectBoard(arg(0)); break;
      case AccelOp::GetVersion: {
        char text[80];
        t.GetVersion(text, sizeof text);
        break;
      }
      case AccelOp::WinOpen: t.WinOpen(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6)); break;
      case AccelOp::WinClose: t.WinClose(); break;
      case AccelOp::BufferSwap: t.BufferSwap(arg(0)); break;
      // The colour is taken from the 64-bit argument directly, so it never passes through a signed
      // 32-bit value.
      case AccelOp::BufferClear: t.BufferClear(uint32_t(a[0]), uint8_t(arg(1)), uint16_t(arg(2))); break;
      case AccelOp::RenderBuffer: t.RenderBuffer(arg(0)); break;
      case AccelOp::ClipWindow: t.ClipWindow(arg(0), arg(1), arg(2), arg(3)); break;
      case AccelOp::ColorCombine: t.ColorCombine(arg(0), arg(1), arg(2), arg(3), arg(4) != 0); break;
      case AccelOp::AlphaCombine: t.AlphaCombine(arg(0), arg(1), arg(2), arg(3), arg(4) != 0); break;
      case AccelOp::AlphaBlendFunction: t.AlphaBlendFunction(arg(0), arg(1), arg(2), arg(3)); break;
      case AccelOp::ConstantColorValue: t.ConstantColorValue(uint32_t(a[0])); break;
      case AccelOp::FogColorValue: t.FogColorValue(uint32_t(a[0])); break;
      case AccelOp::TexCombine:
        t.TexCombine(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5) != 0, arg(6) != 0);
        break;
      case AccelOp::TexCombineFunction: t.TexCombineFunction(arg(0), arg(1)); break;
      case AccelOp::TexFilterMode: t.TexFilterMode(arg(0), arg(1), arg(2)); break;
      case AccelOp::TexClampMode: t.TexClampMode(arg(0), arg(1), arg(2)); break;
      case AccelOp::DepthBufferMode: t.DepthBufferMode(arg(0)); break;
      case AccelOp::DepthMask: t.DepthMask(arg(0) != 0); break;
      case AccelOp::TexMinAddress: t.TexMinAddress(arg(0)); break;
      case AccelOp::TexMaxAddress: t.TexMaxAddress(arg(0)); break;
      case AccelOp::TexCalcMemRequired: t.TexCalcMemRequired(arg(0), arg(1), arg(2), arg(3)); break;
      case AccelOp::TexDownloadMipMap: {
        AccelTexInfo ti = info();
        // AccelTexInfo holds a non-const pointer while the recording is const, so the target gets
        // a scratch copy. It lives only until the end of this case.
        std::vector<uint8_t> copy = c.data;
        ti.data = copy.empty() ? nullptr : copy.data();
        t.TexDownloadMipMap(arg(0), uint32_t(a[1]), arg(2), ti);
        break;
      }
      case AccelOp::TexSource: t.TexSource(arg(0), uint32_t(a[1]), arg(2), info()); break;
      case AccelOp::TexDownloadTable: {
        uint32_t pal[256] = {};
        // Rebuilds entries from complete groups of 4 bytes, low byte first. If only 10 bytes were
        // recorded, entries 0 and 1 are filled and the rest stay 0.
        for (size_t i = 0; i < 256 && 4 * i + 3 < c.data.size(); i++) {
          const uint8_t* p = &c.data[4 * i];
          pal[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        }
        t.TexDownloadTable(arg(0), arg(1), pal);
        break;
      }
      case AccelOp::DrawTriangle:
        // The count is checked because calls is a public list that can be edited or built by hand;
        // a record with another number of vertices is skipped.
        if (c.vertices.size() == 3) t.DrawTriangle(c.vertices[0], c.vertices[1], c.vertices[2]);
        break;
      case AccelOp::DrawLine:
        if (c.vertices.size() == 2) t.DrawLine(c.vertices[0], c.vertices[1]);
        break;
      case AccelOp::DrawPoint:
        if (c.vertices.size() == 1) t.DrawPoint(c.vertices[0]);
        break;
      // Replaying a lock would achieve nothing, since the recording has no pixels to write through
      // it.
      case AccelOp::LfbLock:
      case AccelOp::LfbUnlock: break;
      case AccelOp::LfbWriteRegion:
        // Width 3 and height 2 need exactly 12 bytes. Records without pixels, as left by null
        // data, an empty region or too short a stride, are skipped. The rows are packed, so the
        // stride passed is twice the width.
        if (c.data.size() == size_t(2) * size_t(arg(4)) * size_t(arg(5)) && !c.data.empty())
          t.LfbWriteRegion(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), 2 * arg(4), c.data.data());
        break;
    }
  }
}

}  // namespace plt
