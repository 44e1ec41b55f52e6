// Setup's menu tree: every menu as a table of sections and entries, made
// once by SetupMenus in an order where each menu is made after the menus it
// links to (a link to a menu not made yet is fatal), and the routines the
// entries call.
//
// Not built yet: the key-definition editor, the mouse, joystick, gamepad and
// external controller menus, the multiplayer settings menus, the sound card
// set-up with the sound library and the sound, music and RTS tests.  Their
// places hold the smallest menus that work: the controller menu offers the
// controller choice, each game menu its "Launch Dreko" entry, the card menus
// store the card, and the tests say they are not available.
#pragma once

#include <cstdint>

struct Menu;

extern Menu* RTSMenu;
extern Menu* UserLevelMenu;
extern Menu* QuitMenu;
extern Menu* NetworkGameMenu;
extern Menu* ModemGameMenu;
extern Menu* SerialGameMenu;
extern Menu* SoundFXMenu;
extern Menu* MusicMenu;
extern Menu* SoundSetupMenu;
extern Menu* BlasterAddressMenu;
extern Menu* BlasterTypeMenu;
extern Menu* BlasterInterruptMenu;
extern Menu* Blaster8DmaMenu;
extern Menu* Blaster16DmaMenu;
extern Menu* BlasterSetupMenu;
extern Menu* NumVoicesMenu;
extern Menu* NumBitsMenu;
extern Menu* NumChannelsMenu;
extern Menu* MixRateMenu;
extern Menu* BlasterEmuAddressMenu;
extern Menu* MidiPortMenu;
extern Menu* ControllerChoiceMenu;
extern Menu* ControlMenu;
extern Menu* VesaSetupMenu;
extern Menu* DisplaySetupMenu;
extern Menu* MainMenu;

void SetupMenus();

// Names shown for a setting; an unknown value shows as an empty text.
const char* SoundCardName(int32_t card);
const char* BlasterTypeName(int32_t type);
const char* ControllerTypeName(int32_t type);

void DoScreenBufferModeSetup(int32_t);
void DoVesaBufferModeSetup(int32_t);

// Sound set-up: the card menus' routines and tests.
void SetupSound(int32_t card);
void SetupMusic(int32_t card);
void TestSound(int32_t);
void TestMusic(int32_t);
void TestRTS(int32_t);
// The configured cards become the current entries of the card menus.
void InitializeSoundAndMusic();
