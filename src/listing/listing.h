// The listing commands: listent, countents, search, asearch and findent.
#pragma once

void CmdListent();
void CmdCountents();
void CmdSearch();
void CmdAsearch();
void CmdFindent();
