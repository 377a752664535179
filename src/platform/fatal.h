#pragma once

#include <string>

namespace platform {

// A mistake in the game's own code or data (a scene, sound, sprite or object
// name that does not exist): says so on stderr and ends the program, in every
// build, so that it cannot pass unnoticed.
[[noreturn]] void fatal(const std::string& what);

}  // namespace platform
