// Under ThreadSanitizer: OpenImageIO's own thread pool and OpenEXR's (which
// reads and writes EXR files on threads of its own) live in uninstrumented
// shared libraries, and their work, start and stop show up as races that are
// not ours. Without ThreadSanitizer this function is never called.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:libOpenImageIO_Util.so\n"
           "race:libOpenImageIO.so\n"
           "race:libOpenEXR\n"
           "race:libOpenEXRCore\n"
           "race:libIlmThread\n"
           "race:libIex\n";
}
