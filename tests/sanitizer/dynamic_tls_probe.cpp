// The leak scan of AddressSanitizer builds and thread-local storage of
// libraries loaded with dlopen (lumora-render loads the image library so).
//
// GCC 12's sanitizer runtime guesses the bounds of a dynamic thread-local
// block from a header that old C libraries put in front of it, whenever the
// block starts 16 bytes into a page. Today's C library puts no header there,
// so the scan at exit reads a bogus range and the scanner dies ("Tracer
// caught signal 11"). Where the block lands depends on every allocation
// before it, so the same program fails or passes with the length of a path.
// lumora-render turns that guess off (intercept_tls_get_addr=0, in
// sanitizer_suppressions.cpp, linked here too); the block is then found as
// the heap chunk it is, reachable from the thread's vector of blocks.
//
// The probe makes the bad layout on purpose: for each of a few offsets it
// forks a child that fills the 16-byte size class until the library's block
// is due at a page's 16th byte, loads the library, keeps a heap pointer only
// in its thread-local slot and exits through the leak scan. Every child must
// exit cleanly (no scanner crash, no leak reported for the pointer the slot
// holds), and at least one must have had its block at the 16th byte, so that
// the layout was really made.
//   dynamic_tls_probe LIBRARY          the test above
//   dynamic_tls_probe LIBRARY --leak   loses a pointer: the scan must say so

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::uintptr_t PAGE = 4096;
constexpr std::uintptr_t GUESSED_HEADER = 16;  // the offset the runtime's guess looks for
constexpr std::uintptr_t CHUNK_STRIDE = 32;    // AddressSanitizer's 16-byte size class, header and all
constexpr int MAX_FILL = 1 << 16;
constexpr int LAST_SKIP = 6;  // chunks the loader itself takes between the fill and the block

// In the child: fills the size class so that the chunk `skip` places after
// the last one filled starts at the guessed offset, then loads the library.
// Returns the page offset of the library's thread-local block.
int loadAfterFill(const char* library, std::uintptr_t skip) {
    std::vector<void*> held;
    held.reserve(MAX_FILL);
    for (int i = 0; i < MAX_FILL; ++i) {
        void* p = std::malloc(4);
        held.push_back(p);
        if ((reinterpret_cast<std::uintptr_t>(p) + CHUNK_STRIDE * skip) % PAGE == GUESSED_HEADER) break;
    }
    void* handle = dlopen(library, RTLD_NOW);
    if (!handle) {
        std::fprintf(stderr, "dynamic_tls_probe: %s\n", dlerror());
        std::_Exit(3);
    }
    auto block = reinterpret_cast<void* (*)()>(dlsym(handle, "lumora_probe_block"));
    auto keep = reinterpret_cast<void (*)(void*)>(dlsym(handle, "lumora_probe_keep"));
    if (!block || !keep) std::_Exit(3);
    keep(std::malloc(100));  // reachable only through the thread-local block
    for (void* p : held) std::free(p);
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(block()) % PAGE);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dynamic_tls_probe LIBRARY [--leak]\n");
        return 2;
    }
    if (argc > 2 && std::strcmp(argv[2], "--leak") == 0) {
        void* volatile lost = std::malloc(64);
        lost = nullptr;
        (void)lost;
        return 0;
    }
    bool guessedLayout = false;
    bool clean = true;
    for (std::uintptr_t skip = 1; skip <= LAST_SKIP; ++skip) {
        int fd[2];
        if (pipe(fd) != 0) return 3;
        std::fflush(stdout);
        pid_t child = fork();
        if (child < 0) return 3;
        if (child == 0) {
            close(fd[0]);
            int offset = loadAfterFill(argv[1], skip);
            if (write(fd[1], &offset, sizeof offset) != sizeof offset) std::_Exit(3);
            close(fd[1]);
            return 0;  // through the leak scan
        }
        close(fd[1]);
        int offset = -1;
        if (read(fd[0], &offset, sizeof offset) != sizeof offset) offset = -1;
        close(fd[0]);
        int status = 0;
        waitpid(child, &status, 0);
        bool exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::printf("skip %d: thread-local block at page offset %d, %s\n", static_cast<int>(skip), offset,
                    exitedCleanly ? "clean exit" : "FAILED");
        guessedLayout = guessedLayout || offset == static_cast<int>(GUESSED_HEADER);
        clean = clean && exitedCleanly;
    }
    if (!guessedLayout)
        std::printf("no block landed at page offset %d: the layout was not made\n",
                    static_cast<int>(GUESSED_HEADER));
    return clean && guessedLayout ? 0 : 1;
}
