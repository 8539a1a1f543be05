// The crash-safe temporary file: made beside its target, removed on every
// failure path and by the cleanup signals' handler.
#include "temp_file.h"

#include "cli_errors.h"
#include "image_io_internal.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include <unistd.h>

namespace lumora::render::io {

namespace {

// The temporary file a signal must take with it: the path is written before
// the flag says it is there (and the cleanup signals are blocked on the
// writing thread meanwhile); read by the handler, which may call nothing but
// unlink, sigaction and raise.
char gTempPath[PATH_MAX];
std::atomic<int> gTempSet{0};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

// The signals that end the program while the file is written: the asked-for
// ends (Ctrl-C, a kill, a closed terminal, Ctrl-backslash), the limits of
// the process, and the crashes and aborts of a library the writer calls.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP,  SIGQUIT, SIGABRT, SIGSEGV, SIGBUS,
                                   SIGFPE, SIGILL,  SIGTRAP, SIGSYS,  SIGXCPU, SIGXFSZ};
struct sigaction gPreviousActions[std::size(kCleanupSignals)];
// Whether our handler stands for the signal (not where it was ignored).
bool gHandled[std::size(kCleanupSignals)];

// A crash the processor raised: the instruction runs again when the handler
// returns and faults again, now to the action that was there before ours.
bool isFault(int sig, const siginfo_t* info) {
    return info != nullptr && info->si_code > 0 &&
           (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP ||
            sig == SIGSYS);
}

extern "C" void removeTempAndDie(int sig, siginfo_t* info, void*) {
    if (gTempSet.exchange(0, std::memory_order_acquire) != 0) unlink(gTempPath);
    // The action there before ours (the default, or a sanitizer's report)
    // takes the signal on.
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
        if (kCleanupSignals[i] == sig) sigaction(sig, &gPreviousActions[i], nullptr);
    }
    if (!isFault(sig, info)) raise(sig);
}

sigset_t cleanupSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanupSignals) sigaddset(&set, s);
    return set;
}

}  // namespace

TempFile::TempFile(const std::filesystem::path& target) {
    namespace fs = std::filesystem;
    const std::string ext = target.extension().string();
    const fs::path dir = target.parent_path();
    std::string name = ".";  // appended piece by piece: GCC 12 at -O3 warns wrongly about "." + ...
    name += target.filename().string();
    name += ".tmp-XXXXXX";
    name += ext;
    std::string full = (dir.empty() ? fs::path(name) : dir / name).string();
    if (full.size() >= sizeof gTempPath) throw RenderError("the output path is too long: " + target.string());
    std::vector<char> buf(full.begin(), full.end());
    buf.push_back('\0');
    sigset_t set = cleanupSignalSet();
    sigset_t old;
    sigprocmask(SIG_BLOCK, &set, &old);
    fd_ = mkstemps(buf.data(), static_cast<int>(ext.size()));
    const int err = errno;
    if (fd_ >= 0) path_ = buf.data();
    // One temporary file at a time is taken by the signals (a second, made
    // meanwhile, is removed on every failure path but not by a signal).
    if (fd_ >= 0 && gTempSet.load(std::memory_order_acquire) == 0) {
        registered_ = true;
        std::memcpy(gTempPath, path_.c_str(), path_.size() + 1);
        gTempSet.store(1, std::memory_order_release);
        struct sigaction sa {};
        sa.sa_sigaction = removeTempAndDie;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
            sigaction(kCleanupSignals[i], nullptr, &gPreviousActions[i]);
            // A signal the program was started ignoring stays ignored.
            gHandled[i] = gPreviousActions[i].sa_handler != SIG_IGN;
            if (gHandled[i]) sigaction(kCleanupSignals[i], &sa, nullptr);
        }
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (fd_ < 0) {
        throw RenderError("cannot create a temporary file in " +
                          (dir.empty() ? std::string(".") : dir.string()) + ": " + errnoText(err));
    }
}

TempFile::~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
    release();
}

int TempFile::close() {
    int const r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : errno;
}

void TempFile::kept() {
    path_.clear();
    release();
}

void TempFile::release() {
    if (!registered_) return;
    registered_ = false;
    sigset_t set = cleanupSignalSet();
    sigset_t old;
    sigprocmask(SIG_BLOCK, &set, &old);
    gTempSet.store(0, std::memory_order_release);
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
        if (gHandled[i]) sigaction(kCleanupSignals[i], &gPreviousActions[i], nullptr);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace lumora::render::io
