// The extract command.
#pragma once

void CmdExtract();
