#pragma once
// The start-up banner, shown for three seconds.
#include "wind/services.h"

namespace kx9 {

void COPYRIGHT(Services& svc);

}  // namespace kx9
