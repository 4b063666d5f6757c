// In a build with the address sanitizer, the player's leak checker knows the project's suppression
// file (the JVM's own allocations) however the player is started, and undefined-behaviour reports
// carry a stack. QUARNEL_LSAN_SUPPRESSIONS is defined only in such a build; LSAN_OPTIONS and
// UBSAN_OPTIONS from the environment still override these.
#ifdef QUARNEL_LSAN_SUPPRESSIONS
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" QUARNEL_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}
#endif
