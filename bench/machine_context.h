// SPDX-License-Identifier: MIT
// Adds what the benchmark library does not say about the machine to the run's context: the CPU's
// name and which of the vector instruction sets that the kernels use it has. A reader of the
// results needs both to know what the figures stand for.
#pragma once

void AddMachineContext();
