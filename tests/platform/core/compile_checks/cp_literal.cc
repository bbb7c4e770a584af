// Compiled by the tests on its own: with one of the macros below defined it
// must fail to compile, naming the reason; without, it must compile.
#include "platform/text.h"

const std::string& Accepted() { return "Thème été €"_cp; }

#ifdef KAVREN_CHECK_UNMAPPABLE
const std::string& Rejected() { return "Chinese 中 is not in the table"_cp; }
#endif
#ifdef KAVREN_CHECK_INVALID_UTF8
const std::string& Broken() { return "\xE9t\xE9"_cp; }
#endif
