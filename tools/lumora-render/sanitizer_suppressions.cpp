// What the sanitizer builds must not report as ours, in lumora-render and its
// tests. Without a sanitizer these functions are never called.

// ThreadSanitizer: OpenImageIO's own thread pool and OpenEXR's (which reads
// and writes EXR files on threads of its own) live in uninstrumented shared
// libraries, and their work, start and stop show up as races that are not ours.
// So do the codecs under HEIC, AVIF and JPEG 2000, which start threads of
// their own (x265 encodes a frame on its pool with blocks the calling thread
// allocated).
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:libOpenImageIO_Util.so\n"
           "race:libOpenImageIO.so\n"
           "race:libOpenEXR\n"
           "race:libOpenEXRCore\n"
           "race:libIlmThread\n"
           "race:libIex\n"
           "race:libheif\n"
           "race:libx265\n"
           "race:libde265\n"
           "race:libaom\n"
           "race:libdav1d\n"
           "race:libopenjp2\n";
}

// LeakSanitizer: OpenImageIO's PNG and JPEG readers leave the image library
// by longjmp on a damaged file, skipping the destructor of an error text.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libOpenImageIO.so\n";
}

// AddressSanitizer: whole stacks for allocations, so that the suppression
// above sees the image library in them (the fast unwinder stops at the first
// library built without frame pointers). lumora-render allocates little.
//
// No watch on __tls_get_addr: the runtime (GCC 12's) uses it to record the
// thread-local blocks of libraries loaded with dlopen (lumora-render loads
// the image library so), and takes the bounds of a block that starts 16
// bytes into a page from a header that only old C libraries wrote in front of
// it. Today's C library writes none, the leak scan at exit then reads a bogus
// range and dies ("Tracer caught signal 11"), and whether a block lands there
// depends on every allocation before it, down to the length of a path. Left
// unrecorded, such a block is the heap chunk it is, reached from the
// thread's vector of blocks, so the leak scan still sees what it holds.
// tests/sanitizer/dynamic_tls_probe.cpp makes that layout on purpose.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0:intercept_tls_get_addr=0";
}
