// The file OpenImageIO's writers write through, and the test hook that makes
// its writes fail.
#pragma once

#include <OpenImageIO/filesystem.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::render::io {

// Sequential writes are gathered into blocks of this size.
inline constexpr std::size_t kWriteBlock = std::size_t{1} << 20;

// Test hook: LUMORA_RENDER_FAULT=write:N makes every write past the first N
// bytes of an output file fail as on a full disk; LUMORA_RENDER_FAULT=signal:S
// raises signal number S once the first bytes of the temporary file are
// written, and LUMORA_RENDER_FAULT=crash makes a real segmentation fault there,
// as a crash inside the image library would.
struct Fault {
    long long writeLimit = -1;
    int signal = 0;
    bool crash = false;

    // Whether a signal or a crash is still to come.
    bool pending() const { return signal != 0 || crash; }
    // Raises the signal, or crashes; once.
    void strike() {
        if (signal != 0) std::raise(std::exchange(signal, 0));
        if (std::exchange(crash, false)) crashHere();
    }

private:
    // A store through a pointer the compiler cannot see is null; not checked
    // by the sanitizers, so that it faults as in an uninstrumented library.
    __attribute__((no_sanitize("address,undefined"))) static void crashHere() {
        static int* volatile nowhere = nullptr;
        *nowhere = 1;
    }
};

inline Fault faultFromEnvironment() {
    Fault f;
    const char* v = std::getenv("LUMORA_RENDER_FAULT");
    if (v == nullptr) return f;
    std::string s(v);
    if (s.rfind("write:", 0) == 0) f.writeLimit = std::atoll(s.c_str() + 6);
    if (s.rfind("signal:", 0) == 0) f.signal = std::atoi(s.c_str() + 7);
    f.crash = s == "crash";
    return f;
}

// The same hook for a writer that writes the file itself, through its own
// descriptor: while it lives, write:N is the process's file-size limit, so
// the writer's writes past N bytes fail (EFBIG) as on a full disk (SIGXFSZ,
// which the kernel raises with them, ignored meanwhile); and signal:S and
// crash strike at the first check that finds bytes in the file (`fd`: the
// temporary file), as the writer writes it or as it is closed.
class SelfWriterFault {
public:
    SelfWriterFault(Fault fault, int fd) : fault_(fault), fd_(fd) {
        if (fault_.writeLimit < 0 || getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
        struct rlimit limited = saved_;
        const auto wanted = static_cast<rlim_t>(fault_.writeLimit);
        limited.rlim_cur = saved_.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, saved_.rlim_max);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &savedAction_);
        limited_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
        if (!limited_) sigaction(SIGXFSZ, &savedAction_, nullptr);
    }
    ~SelfWriterFault() {
        if (!limited_) return;
        setrlimit(RLIMIT_FSIZE, &saved_);
        sigaction(SIGXFSZ, &savedAction_, nullptr);
    }
    SelfWriterFault(const SelfWriterFault&) = delete;
    SelfWriterFault& operator=(const SelfWriterFault&) = delete;

    // Strikes where the file holds bytes now.
    void check() {
        if (!fault_.pending()) return;
        struct stat st {};
        if (fstat(fd_, &st) == 0 && st.st_size > 0) fault_.strike();
    }

private:
    Fault fault_;
    int fd_;
    bool limited_ = false;
    struct rlimit saved_ {};
    struct sigaction savedAction_ {};
};

// OpenImageIO's writers write through this: every byte goes to the file
// descriptor with its result checked, so a full disk cannot pass unseen
// whatever the writer makes of a short write.
class CheckedFile final : public OIIO::Filesystem::IOProxy {
public:
    CheckedFile(const std::string& name, int fd, Fault fault)
        : IOProxy(name, Write), fd_(fd), fault_(fault) {}
    ~CheckedFile() override = default;
    const char* proxytype() const override { return "lumora-checked-file"; }
    void close() override {
        flushBlock();
        m_mode = Closed;
    }
    bool seek(int64_t offset) override {
        flushBlock();
        m_pos = offset;
        return offset >= 0;
    }
    size_t write(const void* buf, size_t size) override {
        if (blockStart_ + static_cast<int64_t>(block_.size()) != m_pos ||
            block_.size() + size > kWriteBlock) {
            flushBlock();
            blockStart_ = m_pos;
        }
        if (size >= kWriteBlock) {
            size_t n = writeAt(buf, size, m_pos);
            m_pos += static_cast<int64_t>(n);
            blockStart_ = m_pos;
            return n;
        }
        const auto* p = static_cast<const char*>(buf);
        block_.insert(block_.end(), p, p + size);
        m_pos += static_cast<int64_t>(size);
        return failed() ? 0 : size;
    }
    size_t pwrite(const void* buf, size_t size, int64_t offset) override {
        flushBlock();
        return writeAt(buf, size, offset);
    }
    size_t read(void* buf, size_t size) override {
        size_t n = pread(buf, size, m_pos);
        m_pos += static_cast<int64_t>(n);
        return n;
    }
    size_t pread(void* buf, size_t size, int64_t offset) override {
        flushBlock();
        ssize_t n = ::pread(fd_, buf, size, offset);
        return n < 0 ? 0 : static_cast<size_t>(n);
    }
    size_t size() const override {
        return static_cast<size_t>(std::max(end_, blockStart_ + static_cast<int64_t>(block_.size())));
    }
    void flush() const override { const_cast<CheckedFile*>(this)->flushBlock(); }

    bool failed() const { return errno_ != 0; }
    int errorNumber() const { return errno_; }

private:
    void flushBlock() {
        if (block_.empty()) return;
        writeAt(block_.data(), block_.size(), blockStart_);
        blockStart_ += static_cast<int64_t>(block_.size());
        block_.clear();
    }
    size_t writeAt(const void* buf, size_t size, int64_t offset) {
        const auto* p = static_cast<const char*>(buf);
        size_t done = 0;
        while (done < size && errno_ == 0) {
            size_t want = size - done;
            if (fault_.writeLimit >= 0) {
                const int64_t room = fault_.writeLimit - (offset + static_cast<int64_t>(done));
                if (room <= 0) {
                    errno_ = ENOSPC;
                    break;
                }
                want = std::min<size_t>(want, static_cast<size_t>(room));
            }
            ssize_t n = ::pwrite(fd_, p + done, want, offset + static_cast<int64_t>(done));
            if (n < 0) {
                if (errno == EINTR) continue;
                errno_ = errno;
                break;
            }
            if (n == 0) {
                errno_ = EIO;
                break;
            }
            done += static_cast<size_t>(n);
            fault_.strike();
        }
        end_ = std::max(end_, offset + static_cast<int64_t>(done));
        return done;
    }

    int fd_;
    Fault fault_;
    int errno_ = 0;
    std::vector<char> block_;
    int64_t blockStart_ = 0;
    int64_t end_ = 0;
};

}  // namespace lumora::render::io
