/*
 * Drains SDL's event queue into the keyboard, the mouse and the window. SdlInstallInputSource
 * hands Poll to the keyboard as its poll hook; each poll passes the waiting events through Handle,
 * which translates keys with kMap. Only a key counts as input for the caller. A close request is
 * latched and must be asked for through SdlQuitRequested.
 */
#include "platform/sdl_input.h"

#include <SDL.h>
#include <atomic>

#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/window.h"

namespace plt {

namespace {

// Set by the first SDL_QUIT and not cleared here, so the request stays visible until someone asks.
std::atomic<bool> gQuit{false};
// Mask of the buttons now down. SDL reports one button per event, while MouseSetButtons gets the
// whole mask.
std::atomic<int> gButtons{0};

struct ScanMap {
  SDL_Scancode sdl;
  int code;
};

// The codes number keys, so they have gaps (84-86, 91-93, 96). Code 0 must stay out of the table,
// since it means no key. Two SDL keys share code 43.
constexpr ScanMap kMap[] = {
    {SDL_SCANCODE_ESCAPE, 1},       {SDL_SCANCODE_1, 2},           {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},            {SDL_SCANCODE_4, 5},           {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},            {SDL_SCANCODE_7, 8},           {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},           {SDL_SCANCODE_0, 11},          {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},      {SDL_SCANCODE_BACKSPACE, 14},  {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},           {SDL_SCANCODE_W, 17},          {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},           {SDL_SCANCODE_T, 20},          {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},           {SDL_SCANCODE_I, 23},          {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},           {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},      {SDL_SCANCODE_LCTRL, 29},      {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},           {SDL_SCANCODE_D, 32},          {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},           {SDL_SCANCODE_H, 35},          {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},           {SDL_SCANCODE_L, 38},          {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},  {SDL_SCANCODE_GRAVE, 41},      {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},   {SDL_SCANCODE_NONUSHASH, 43},  {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},           {SDL_SCANCODE_C, 46},          {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},           {SDL_SCANCODE_N, 49},          {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},       {SDL_SCANCODE_PERIOD, 52},     {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_RSHIFT, 54},      {SDL_SCANCODE_KP_MULTIPLY, 55}, {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_SPACE, 57},       {SDL_SCANCODE_CAPSLOCK, 58},   {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},          {SDL_SCANCODE_F3, 61},         {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},          {SDL_SCANCODE_F6, 64},         {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},          {SDL_SCANCODE_F9, 67},         {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_SCROLLLOCK, 70}, {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_KP_8, 72},        {SDL_SCANCODE_KP_9, 73},       {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75},        {SDL_SCANCODE_KP_5, 76},       {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_PLUS, 78},     {SDL_SCANCODE_KP_1, 79},       {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_KP_3, 81},        {SDL_SCANCODE_KP_0, 82},       {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_F11, 87},         {SDL_SCANCODE_F12, 88},        {SDL_SCANCODE_PAUSE, 89},
    {SDL_SCANCODE_UP, 90},          {SDL_SCANCODE_INSERT, 94},     {SDL_SCANCODE_DELETE, 95},
    {SDL_SCANCODE_HOME, 97},        {SDL_SCANCODE_END, 98},        {SDL_SCANCODE_PAGEUP, 99},
    {SDL_SCANCODE_PAGEDOWN, 100},   {SDL_SCANCODE_RALT, 101},      {SDL_SCANCODE_RCTRL, 102},
    {SDL_SCANCODE_KP_DIVIDE, 103},  {SDL_SCANCODE_KP_ENTER, 104},  {SDL_SCANCODE_PRINTSCREEN, 105},
    {SDL_SCANCODE_DOWN, 106},       {SDL_SCANCODE_LEFT, 107},      {SDL_SCANCODE_RIGHT, 108},
};

// Other buttons give 0, which leaves the mask in gButtons unchanged.
int ButtonBit(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
  }
}

// True only when a key went to the keyboard; Poll returns this to its caller.
bool Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int code = SdlScancodeToKeyCode(e.key.keysym.scancode);
      if (!code) return false;
      // Held keys repeat their make code, as a PC keyboard does.
      KbdDeliverKey(code, e.type == SDL_KEYDOWN);
      return true;
    }
    case SDL_MOUSEMOTION:
      MouseMove(e.motion.xrel, e.motion.yrel);
      return false;
    case SDL_MOUSEBUTTONDOWN:
      // fetch_or returns the mask before the change, so the new bit is added again: with left held
      // (1), pressing right (2) returns 1 and passes 3.
      MouseSetButtons(gButtons.fetch_or(ButtonBit(e.button.button)) | ButtonBit(e.button.button));
      return false;
    case SDL_MOUSEBUTTONUP:
      // The same for a release: from 3, letting go of right returns 3 and passes 1.
      MouseSetButtons(gButtons.fetch_and(~ButtonBit(e.button.button)) & ~ButtonBit(e.button.button));
      return false;
    case SDL_QUIT:
      gQuit.store(true);
      return false;
    case SDL_WINDOWEVENT:
      // The focus decides whether the window may hold the pointer.
      Window::Get().HandleWindowEvent(&e);
      return false;
    default:
      return false;
  }
}

// Waits up to waitMs for a first event, then empties the queue without waiting. A mouse event also
// ends the wait, with false. In the loop Handle stands before the ||, or events after the first
// key would be taken from the queue and dropped.
bool Poll(int waitMs) {
  // Until the window's owner has started SDL's video this returns at once, even when a wait was
  // asked for.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  bool delivered = false;
  SDL_Event e;
  if (waitMs > 0) {
    if (!SDL_WaitEventTimeout(&e, waitMs)) return false;
    delivered = Handle(e);
  }
  while (SDL_PollEvent(&e)) delivered = Handle(e) || delivered;
  return delivered;
}

}  // namespace

int SdlScancodeToKeyCode(int scancode) {
  for (const auto& m : kMap)
    if (m.sdl == scancode) return m.code;
  return 0;
}

void SdlInstallInputSource() { KbdSetPollHook(Poll); }

bool SdlQuitRequested() { return gQuit.load(); }

}  // namespace plt
