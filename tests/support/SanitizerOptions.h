#pragma once
// Options of the sanitizer build (CRUMBEL_SANITIZE), compiled into the test programs so that they hold
// however a test is started: UndefinedBehaviorSanitizer prints the stack of its report and stops.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
#endif
