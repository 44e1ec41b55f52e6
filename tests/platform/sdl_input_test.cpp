/*
 * SDL key and mouse events are pushed into SDL's queue under its dummy video driver, and the test
 * checks what the emulated hardware gives back: scan code bytes on port 0x60, collected by a
 * keyboard interrupt handler, and motion counts from interrupt 0x33. One KbdPoll takes the events
 * of both devices, so the handler and the input source have to be in place before it. The hooks
 * and vectors are process-wide and are put back at the end.
 */
#ifdef DREKO_HAVE_SDL2
#include "platform/sdl_input.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <vector>

#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/ports.h"

namespace {

std::vector<uint8_t> gBytes;
void Record() { gBytes.push_back(plt::InPort(0x60)); }

TEST(SdlInput, WindowEventsReachTheControllerAndMouse) {
  EXPECT_EQ(plt::SdlScancodeToKeyCode(SDL_SCANCODE_UP), 90);
  EXPECT_EQ(plt::SdlScancodeToKeyCode(SDL_SCANCODE_KP_8), 72);
  EXPECT_EQ(plt::SdlScancodeToKeyCode(SDL_SCANCODE_RCTRL), 102);
  EXPECT_EQ(plt::SdlScancodeToKeyCode(SDL_SCANCODE_APPLICATION), 0);

  SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
  plt::ResetInterruptVectors();
  plt::SetInterruptVector(plt::kIntKeyboard, Record);
  plt::KeyPollHook old = plt::KbdSetPollHook(nullptr);
  plt::SdlInstallInputSource();
  plt::MouseSetPresent(true);
  plt::ResetMouse();
  gBytes.clear();
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_LEFT;
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  SDL_PushEvent(&e);
  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  m.motion.xrel = 4;
  m.motion.yrel = -2;
  SDL_PushEvent(&m);
  EXPECT_TRUE(plt::KbdPoll(0));
  // The left arrow is an extended key, so each byte follows an 0xE0; the release is the press code
  // with bit 7 set, 0x4B + 0x80 = 0xCB.
  EXPECT_EQ(gBytes, (std::vector<uint8_t>{0xE0, 0x4B, 0xE0, 0xCB}));
  plt::DosRegs r;
  r.ax = 0x0B;
  plt::Int33(r);
  EXPECT_EQ(int16_t(r.cx), 4);
  EXPECT_EQ(int16_t(r.dx), -2);
  plt::KbdSetPollHook(old);
  plt::MouseSetPresent(false);
  plt::ResetInterruptVectors();
  SDL_Quit();
}

}  // namespace
#endif
