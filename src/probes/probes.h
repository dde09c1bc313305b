// The probe commands: traceline, tracehull, tracetexture, pointcontents, locate and teleport.
#pragma once

void CmdTraceline();
void CmdTracehull();
void CmdTracetexture();
void CmdPointcontents();
void CmdLocate();
void CmdTeleport();
