// The menus' pictures and animations: the slider's bar and knob, the save
// menu's picture, the help and credits pages
// (QAVs "HELP4", "HELP5", "HELP3", "HELP3B", "CREDITS" over tiles
// of their own), and the GUI archive GUI.RFF: the online-service pages
// ("qelu" of type "MNU"), the dialog font "FONT1" (QFN), the pointer
// "MOUSE1" and the scroll arrows (QBM).
#pragma once

#include <vector>

#include "content/kit.h"
#include "content/view_art.h"

namespace content {

const std::vector<PaintedTile>& MenuTiles();
void MakeMenuQavs(Kit& kit);
// GUI.RFF's files, staged in their own folder with their own script.
void MakeGuiArchive(Kit& gui);

constexpr char kGuiStagingFolder[] = "gui";
constexpr char kGuiScript[] = "GUI.RFS";

}  // namespace content
