// In a sanitizer build, the player knows the project's suppression files (the JVM's own allocations
// and system calls) however it is started, and undefined-behaviour reports carry a stack. The
// QUARNEL_*_SUPPRESSIONS paths are defined only in such builds; LSAN_OPTIONS, TSAN_OPTIONS and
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

#ifdef QUARNEL_TSAN_SUPPRESSIONS
extern "C" const char* __tsan_default_options()
{
    return "suppressions=" QUARNEL_TSAN_SUPPRESSIONS;
}
#endif
