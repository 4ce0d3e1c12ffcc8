// The bell.
#pragma once

#include <cstdint>



namespace lw {

void beep();

}  // namespace lw
