/*
 * Test helpers that make throwaway folders, run the built renderer through `/bin/sh`, and write
 * and read images with OpenImageIO. `render` builds one shell command with every argument
 * single-quoted and redirects standard output and error into files of a `TempDir` it owns. It then
 * spawns the shell and waits with `wait4`, so the exit status and peak memory come back in a
 * `Run`. `otherUser` reuses `render` to probe whether an unprivileged user can render.
 */
#include "cli_test_support.h"

#include "image_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace clitest {

// `mkdtemp` replaces the trailing `XXXXXX` in place and so needs a writable, NUL-terminated
// buffer; the vector provides one, and the filled-in name becomes `path_`.
TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "lumora-cli-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

// Removal errors land in `ec` and are dropped, so the destructor never throws.
TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::vector<std::string> TempDir::names() const {
    std::vector<std::string> n;
    // `directory_iterator` order is unspecified; sorting makes the list comparable with an
    // expected vector.
    for (const auto& e : fs::directory_iterator(path_)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
}

namespace {
// Wraps `s` in single quotes for `sh` and turns each `'` into `'\''` (close, escaped quote,
// reopen), so `it's` becomes `'it'\''s'`.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
}  // namespace

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

Run render(const std::vector<std::string>& args, const std::string& prefix) {
    // `logs` lives to the end of `render`, so the captured files are read before the folder is
    // removed.
    TempDir logs;
    std::string cmd =
        prefix + " " + quote(LUMORA_RENDER_BIN) + " --module-dir " + quote(LUMORA_TEST_MODULE_DIR);
    for (const std::string& a : args) cmd += " " + quote(a);
    cmd += " >" + quote(logs.file("out")) + " 2>" + quote(logs.file("err"));
    // Through the shell, waited for with its resource use (which takes in the program's).
    const char* const argv[] = {"sh", "-c", cmd.c_str(), nullptr};
    pid_t pid = 0;
    Run r;
    // If the shell cannot be spawned or waited for, `r` keeps code -1 and empty output.
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return r;
    int status = 0;
    struct rusage use {};
    // `wait4` is retried when a signal interrupts it; any other error gives up.
    while (wait4(pid, &status, 0, &use) < 0) {
        if (errno != EINTR) return r;
    }
    // A normal exit gives its status and a signal gives 128 plus its number (SIGKILL, 9, gives
    // 137); anything else gives -1.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    r.peakKb = use.ru_maxrss;
    r.err = slurp(logs.file("err"));
    r.out = slurp(logs.file("out"));
    return r;
}

OtherUser otherUser(const std::string& input, const std::string& folder) {
    OtherUser u;
    // When not running as root, no prefix is needed and the current user renders as usual.
    if (geteuid() != 0) {
        u.usable = true;
        return u;
    }
    // Drops to the nobody ids with no supplementary groups; one real render into `folder` then
    // decides `usable`, and the probe output is removed either way.
    u.prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    const std::string probe = (fs::path(folder) / "probe-as-nobody.png").string();
    u.usable = render({"LumoraStretch", "-i", input, "-o", probe}, u.prefix).code == 0;
    std::remove(probe.c_str());
    return u;
}

void writeFile(const std::string& path, int w, int h, int nch, OIIO::TypeDesc type,
               const std::vector<float>& px, bool associated) {
    auto out = OIIO::ImageOutput::create(path);
    // `ASSERT_*` returns from this void function on failure, so nothing later runs with a bad
    // writer.
    ASSERT_TRUE(out) << OIIO::geterror();
    OIIO::ImageSpec spec(w, h, nch, type);
    // A 2- or 4-channel image takes its last channel as alpha.
    if (nch == 2 || nch == 4) spec.alpha_channel = nch - 1;
    if (!associated) spec.attribute("oiio:UnassociatedAlpha", 1);
    ASSERT_TRUE(out->open(path, spec)) << out->geterror();
    // Pixels are handed over as floats and converted by OIIO to the file's stored type.
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, px.data())) << out->geterror();
    ASSERT_TRUE(out->close());
}

void writeFile16(const std::string& path, int w, int h, int nch, const std::vector<uint16_t>& px) {
    auto out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out) << OIIO::geterror();
    OIIO::ImageSpec spec(w, h, nch, OIIO::TypeDesc::UINT16);
    if (nch == 2 || nch == 4) spec.alpha_channel = nch - 1;
    spec.attribute("oiio:UnassociatedAlpha", 1);
    ASSERT_TRUE(out->open(path, spec)) << out->geterror();
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT16, px.data())) << out->geterror();
    ASSERT_TRUE(out->close());
}

Image readFile(const std::string& path) {
    OIIO::ImageSpec config;
    // Asks the reader to leave alpha straight instead of premultiplying colour by it.
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path, &config);
    Image img;
    if (!in) {
        ADD_FAILURE() << "cannot read " << path << ": " << OIIO::geterror();
        return img;
    }
    const OIIO::ImageSpec& s = in->spec();
    img.w = s.width;
    img.h = s.height;
    img.nch = s.nchannels;
    img.format = s.format;
    // Computed in `size_t` so that width times height times channels does not overflow `int`.
    std::size_t n = static_cast<std::size_t>(s.width) * s.height * s.nchannels;
    img.px.resize(n);
    img.u16.resize(n);
    // The same image is read twice, once converted to floats and once to 16-bit integers, so tests
    // can check either form.
    EXPECT_TRUE(in->read_image(0, 0, 0, s.nchannels, OIIO::TypeDesc::FLOAT, img.px.data()));
    EXPECT_TRUE(in->read_image(0, 0, 0, s.nchannels, OIIO::TypeDesc::UINT16, img.u16.data()));
    return img;
}

}  // namespace clitest
