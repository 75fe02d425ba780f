// SPDX-License-Identifier: MIT
#include "tool.h"

// Passes the arguments to RunTool, whose result becomes the exit status.
int main(int argc, char** argv)
{
    return Tivrel::Cli::RunTool(argc, argv);
}
