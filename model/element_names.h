#pragma once

#include <string_view>

// The English name of element `number` in lower case ("tungsten" for 74),
// empty for rows that hold no element (pseudo-symbols, the fallback row).
std::string_view elementName(int number);
