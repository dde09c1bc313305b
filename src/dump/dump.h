// The dump commands: printent and dumpglobals.
#pragma once

void CmdPrintent();
void CmdDumpglobals();
