// Setup's menu tree: every menu as a table of sections and entries, made
// once by SetupMenus in an order where each menu is made after the menus it
// links to (a link to a menu not made yet is fatal), and the routines the
// entries call (the sound routines are in sound.h).  The RTS menu is
// reached from the sound menu ("RTS Setup") and the user level menu from
// the main menu ("User Level").
#pragma once

#include <cstdint>

struct Menu;

extern Menu* RTSMenu;
extern Menu* UserLevelMenu;
extern Menu* QuitMenu;
extern Menu* ChangePortSpeedMenu;
extern Menu* PortSetupMenu;
extern Menu* ModemSetupMenu;
extern Menu* NetworkSetupMenu;
extern Menu* MacrosSetupMenu;
extern Menu* PhoneNumberMenu;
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
extern Menu* SetupMouseMenu;
extern Menu* SetupHatButtonsMenu;
extern Menu* SetupJoystickMenu;
extern Menu* SetupGamePadButtonsMenu;
extern Menu* SetupGamePadMenu;
extern Menu* SetupExternalMenu;
extern Menu* AdvancedMouseMenu;
extern Menu* AdvancedJoystickMenu;
extern Menu* AdvancedRudderMenu;
extern Menu* AdvancedControlMenu;
extern Menu* ControlMenu;
extern Menu* VesaSetupMenu;
extern Menu* DisplaySetupMenu;
extern Menu* MainMenu;

void SetupMenus();

// Names shown for a setting; an unknown value shows as an empty text.
const char* SoundCardName(int32_t card);
const char* BlasterTypeName(int32_t type);
const char* ControllerTypeName(int32_t type);

// Speeds above 9600 baud come with advice in a window.
void DoPortSpeedSetup(int32_t speed);
void DoScreenBufferModeSetup(int32_t);
void DoVesaBufferModeSetup(int32_t);
