/*
 * Builds a constant table of real calls from the row list, plus a changeable copy that Sys() hands
 * out by reference.
 */
#include "support/system_calls.h"

namespace mkpad {

namespace {
#define MKPAD_DEFAULT_ENTRY(name, ...) &win::name,
constexpr SystemCalls kDefaultSystemCalls = {
    MKPAD_SYSTEM_CALLS(MKPAD_DEFAULT_ENTRY)};
#undef MKPAD_DEFAULT_ENTRY

SystemCalls current_system_calls = kDefaultSystemCalls;
}  // namespace

const SystemCalls& DefaultSystemCalls() { return kDefaultSystemCalls; }

SystemCalls& Sys() { return current_system_calls; }

}  // namespace mkpad
