// The listing commands: listent, countents, search and asearch.
#pragma once

void CmdListent();
void CmdCountents();
void CmdSearch();
void CmdAsearch();
