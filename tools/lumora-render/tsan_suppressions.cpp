// Under ThreadSanitizer: OpenImageIO's own thread pool lives in an
// uninstrumented shared library, and its start and stop show up as races
// that are not ours. Without ThreadSanitizer this function is never called.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:libOpenImageIO_Util.so\n"
           "race:libOpenImageIO.so\n";
}
