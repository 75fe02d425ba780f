// SPDX-License-Identifier: MIT
// The tivrel command: reads its command line, encodes or decodes, and reports what stopped it.
#pragma once

namespace Tivrel::Cli {

// RunTool runs the command for argv and returns its exit status: 0 when everything was written,
// 1 after a usage error or a failure, which it has reported on standard error in one line.
int RunTool(int argc, char** argv);

} // namespace Tivrel::Cli
