// The probe commands: traceline, tracehull, tracetexture, pointcontents, locate, teleport and
// getpos; aiment; useent.
#pragma once

void CmdTraceline();
void CmdTracehull();
void CmdTracetexture();
void CmdPointcontents();
void CmdLocate();
void CmdTeleport();
void CmdGetpos();
void CmdAiment();
void CmdUseent();
