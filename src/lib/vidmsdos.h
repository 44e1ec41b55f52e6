// Mouse and video services: the mouse through the driver's INT 33h, the
// event pump that waiting loops call, the BIOS video-mode helpers, the
// keyboard interrupt handler of the keyboard module, and a small frame-buffer
// layer (mode 13h or VESA) with a software mouse cursor.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/interrupts.h"

extern int32_t MOUSE_Installed;
extern int32_t ShiftMouse;

// Keyboard interrupt handler state.
extern std::atomic<int32_t> KEYBOARD_Started;
extern plt::InterruptHandler oldkeyboardisr;
extern const uint8_t PauseScanCode[6];
extern std::atomic<int32_t> PauseCount;
extern std::atomic<int32_t> ExtendedKeyFlag;
extern const uint8_t ExtendedScanCodes[128];

int32_t MOUSE_Init();
void MOUSE_Shutdown();
void MOUSE_GetDelta(int32_t* x, int32_t* y);
int32_t MOUSE_GetButtons();
void MOUSE_GetPosition(int32_t* x, int32_t* y);
void ServiceEvents();

int32_t getBiosVideoMode();
int32_t setBiosVideoMode(int32_t mode);

void KEYBOARD_Startup();
void KEYBOARD_Shutdown();
void KEYBOARD_Isr();

// Frame-buffer layer.
enum : int32_t { vid_none = 0, vid_mode13 = 1, vid_vesa = 2 };
struct VideoState {
  int32_t mode;
  int32_t width, height, bytesperline, bitsperpixel, numcolors;
  double aspect;
  uint8_t* screen;      // the display
  uint8_t* buffer;      // off-screen buffer, height x bytesperline
  int32_t* rowoffsets;  // start of each row in the buffer
};
extern VideoState vid;
extern uint8_t vid_white;
extern int32_t vid_flushall;

struct VidRect {
  int32_t x, y, width, height;
};
enum : int32_t { blit_copy = 0, blit_and = 1, blit_or = 2 };

void VID_Init(int32_t width, int32_t height, const uint8_t* palette, int32_t mode);
void VID_Shutdown();
uint8_t* VID_GetBuffer();
void VID_ClearRegion(uint8_t* buffer, int32_t bufWidth, int32_t bufHeight, const VidRect& rect,
                     const VidRect& clip, uint8_t colour);
void VID_BlitRegion(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t sx, int32_t sy,
                    uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dx, int32_t dy, int32_t width,
                    int32_t height, int32_t op);
void VID_UpdateRegion(const VidRect& rect);
void VID_Update();
void VID_UpdateScreen();
void VID_NormalizePalette(uint8_t* palette);
void VID_GetPalette(uint8_t* palette);
void VID_SetPalette(const uint8_t* palette);
void VID_ClearViewBuffer(uint8_t colour);

bool lock_region(void* address, uint32_t length);
bool unlock_region(void* address, uint32_t length);

// Software cursor for VESA modes.
void MOUSE_VesaInit();
void MOUSE_VesaShutdown();
void MOUSE_Isr();
void MOUSE_DrawCursor();
void MOUSE_RestoreBackground();
void MOUSE_VesaHideMouse();
void MOUSE_VesaShowMouse();
void MOUSE_SetCursor(const uint8_t* andMask, const uint8_t* colourMask, uint8_t colour);
void MOUSE_ShowCursor();
void MOUSE_HideCursor();
void MOUSE_SetCapture();
void MOUSE_ReleaseCapture();
