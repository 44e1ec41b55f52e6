// Making menus (menu_lib.h).  Only the menu and section titles and the
// footer are copied; every other text, buffer, variable and routine is kept
// as a pointer and must stay valid for the whole run.  A ninth section or a
// twenty-first entry is fatal.  Each ENTRY_ call adds the entry to the
// section and returns its index there.  The pickers (FromFile, FromFunctions,
// ChooseFile, FromList) take the size of their targets: a choice is cut to
// fit, every target of a FromFile entry being that size.
#pragma once

#include <cstdint>

#include "setup/menu_lib.h"

Menu* MENU_Create(int32_t centered, const char* title, const char* footer);
MenuSection* MENU_AddSection(Menu* menu, int32_t exitonchoose, const char* title);
int32_t SECTION_AddEntry(MenuSection* section, MenuEntry* entry);

int32_t ENTRY_MenuLink(MenuSection* section, const char* text, const char* help, Menu* menu);
int32_t ENTRY_FunctionLink(MenuSection* section, const char* text, const char* help, MenuFunction function,
                           int32_t argument);
int32_t ENTRY_ToggleButton(MenuSection* section, const char* text, const char* help, int32_t* flag);
int32_t ENTRY_String(MenuSection* section, const char* text, const char* help, char* buffer, int32_t length);
int32_t ENTRY_Value(MenuSection* section, const char* text, const char* help, int32_t* variable, int32_t value);
int32_t ENTRY_Choice(MenuSection* section, const char* text, const char* help, int32_t* variable, int32_t value);
int32_t ENTRY_EnterValue(MenuSection* section, const char* text, const char* help, int32_t* variable, int32_t mode,
                         int32_t minimum, int32_t maximum, int32_t scale, int32_t fixedpoint);
int32_t ENTRY_DisplayValue(MenuSection* section, const char* text, int32_t* variable, int32_t hexadecimal);
int32_t ENTRY_DisplayString(MenuSection* section, const char* text, char* buffer, int32_t length);
int32_t ENTRY_VisibleString(MenuSection* section, const char* text, const char* help, char* buffer, int32_t length);
int32_t ENTRY_Display(MenuSection* section, const char* text);
int32_t ENTRY_DualString(MenuSection* section, const char* help, char* buffer1, char* buffer2, int32_t length1,
                         int32_t length2, const char* prompt1, const char* prompt2, char* target);
int32_t ENTRY_TranslateValue(MenuSection* section, const char* text, TranslateFunction translate,
                             int32_t* variable);
int32_t ENTRY_FromFile(MenuSection* section, const char* text, const char* help, const char* filename,
                       int32_t linesperrecord, char* target1, char* target2, char* target3, char* target4,
                       int32_t length);
int32_t ENTRY_FromFunctions(MenuSection* section, const char* text, const char* help, char* target, int32_t length);
int32_t ENTRY_ChooseFile(MenuSection* section, const char* text, const char* help, char* target, char* directory,
                         const char* mask, int32_t length);
int32_t ENTRY_FromList(MenuSection* section, const char* text, const char* help, char* target,
                       const char* const* list, int32_t count, int32_t length);
int32_t ENTRY_RunProgram(MenuSection* section, const char* text, const char* help, const char* program,
                         int32_t argument);
