// SPDX-License-Identifier: MIT
// How long a Codec takes to make for a new key, and how the time per call of short inputs grows
// with their size.
#pragma once

// Registers construct/KERNEL/KEYS: one Codec made per iteration, each from the next key of a ring
// of 256 different keys of the kind KEYS (or the same key every time for "builtin"), with the
// best kernel and with the plain one, which builds no kernel tables.
void RegisterKeySetup();

// Registers small/OPERATION/KERNEL/SIZE for every kernel and every size from 16 to 256 bytes in
// steps of 4, under the built-in key: the time of one call at each size.
void RegisterSmallSizes();
