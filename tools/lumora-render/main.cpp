// lumora-render: the command-line host. Finds effect modules, lists them,
// shows what they say about themselves, and renders image files through them.
//
// Its parts: the options table and the usage text made from it (options.*,
// usage.cpp), module search (module_search.*), list, about and params
// (info_commands.*, params_print.*), the render driver (render_driver.*) with
// its memory check (memory_check.*), --set and --key (control_sets.*) and
// --overlay (overlay_write.*), and the image library it loads to render
// (image_library.*; the library itself: image_io.h).
#include "cli_errors.h"
#include "info_commands.h"
#include "module_search.h"
#include "options.h"
#include "render_driver.h"

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace lumora::render;

namespace {

// A program started with standard input, output or error closed (`2>&-`, as
// a service or a job runner may start it) would hand those numbers to the
// first files it opens, and a line printed on standard error would land in
// them (in an image being written). They are opened on /dev/null first.
void openStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        // The lowest free number: this one, the ones below being open.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            ::close(opened);
        }
    }
}

// Under an address-space limit (ulimit -v), each thread that allocates would
// get a malloc arena of its own, 64 MB of address space reserved whole (up to
// eight a processor), which the limit counts as taken: there, two arenas
// serve every thread.
constexpr int kArenasUnderAnAddressLimit = 2;

void fewerArenasUnderAnAddressLimit() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        mallopt(M_ARENA_MAX, kArenasUnderAnAddressLimit);
}

int run(const std::vector<std::string>& argv) {
    CommandLine cl = parseCommandLine(argv);
    if (cl.help) {
        std::cout << usageText();
        return 0;
    }
    if (cl.args.empty()) {
        std::cerr << usageText();
        return 2;
    }
    const std::string& cmd = cl.args[0];
    const bool info = cmd == "list" || cmd == "about" || cmd == "params";
    if (!info) {
        if (cl.args.size() != 1) throw UsageError("unexpected argument '" + cl.args[1] + "'");
        cl.render.effect = cmd;
        checkOptionsFor(cl, cmd);
        return render(cl.render, searchDirs(cl.moduleDirs));
    }
    checkOptionsFor(cl, cmd);
    std::size_t want = cmd == "list" ? 1 : 2;
    if (cl.args.size() != want) throw UsageError("bad command line");
    return runInfoCommand(cl.args, cl.render.sets, searchDirs(cl.moduleDirs));
}

}  // namespace

int main(int argc, char** argv) {
    openStandardStreams();
    fewerArenasUnderAnAddressLimit();
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "lumora-render: " << e.what() << "\n";
        return 2;
    } catch (const std::bad_alloc&) {
        std::cerr << "lumora-render: out of memory; nothing written\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "lumora-render: " << e.what() << "\n";
        return 1;
    }
}
