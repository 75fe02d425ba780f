// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// What a static initialiser elsewhere in the program saw of Tivrel::Key and Tivrel::Encode.
const std::string& KeySeenByStaticInit();
const std::string& EncodingMadeByStaticInit();
