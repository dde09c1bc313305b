// The listing commands: listent, search and asearch.
#pragma once

void CmdListent();
void CmdSearch();
void CmdAsearch();
