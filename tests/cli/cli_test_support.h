// Temporary folders, image files and runs of the built lumora-render.
#pragma once

#include <OpenImageIO/imageio.h>

#include <filesystem>
#include <string>
#include <vector>

namespace clitest {

// A fresh folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Names of the files in the folder, sorted.
    std::vector<std::string> names() const;

private:
    std::filesystem::path path_;
};

struct Run {
    int code = -1;    // exit code; 128 + the signal for a run a signal ended
    std::string err;  // standard error
    std::string out;  // standard output
    long peakKb = 0;  // the largest resident memory of the run's processes, in KiB
};
// Runs lumora-render with --module-dir of the build's modules and `args`;
// `prefix` goes before the command in the shell (variables, setpriv, ...).
Run render(const std::vector<std::string>& args, const std::string& prefix = "");

// Writes w x h pixels of `nch` channels, given as floats 0..1 (or any value
// for float files), stored as `type`. Straight alpha unless `associated`.
void writeFile(const std::string& path, int w, int h, int nch, OIIO::TypeDesc type,
               const std::vector<float>& px, bool associated = false);
// The same with 16-bit integer values.
void writeFile16(const std::string& path, int w, int h, int nch, const std::vector<uint16_t>& px);

// The shell prefix that runs lumora-render as user nobody when the tests run
// as root ("" otherwise), and whether that user can render at all here (the
// build's folders may be closed to other users): it renders `input` into
// `folder`, which must be writable by all.
struct OtherUser {
    std::string prefix;
    bool usable = false;
};
OtherUser otherUser(const std::string& input, const std::string& folder);

struct Image {
    int w = 0, h = 0, nch = 0;
    OIIO::TypeDesc format;
    std::vector<float> px;      // as floats; alpha as stored (straight where the format supports it)
    std::vector<uint16_t> u16;  // the same read as 16-bit integers
};
Image readFile(const std::string& path);

std::string slurp(const std::string& path);

}  // namespace clitest
