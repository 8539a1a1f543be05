/*
 * Parses the sequence options' text (frame ranges, frame rates, keyed control values); each parser
 * checks the whole text and throws UsageError naming the expected form on any fault. A path with a
 * run of '#' in its last component yields one file name per frame. A progress line, rewritten in
 * place on standard error, estimates the time left from the mean time per frame so far.
 */
#include "sequence.h"

#include "controls.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>

namespace lumora::render {

namespace {

constexpr double MAX_FPS = 1000;
constexpr double FPS_STEP = 1000;  // fractional rates in thousandths

}  // namespace

FrameRange parseFrameRange(const std::string& text) {
    // The search starts at index 1, so a leading sign stays with FIRST and is then turned down by
    // the range check, e.g. "-5-10" splits into "-5" and "10"; "12-40" gives 12 and 40.
    std::size_t const dash = text.find('-', 1);
    long long first = 0;
    long long last = 0;
    bool const ok = dash != std::string::npos && parseInteger(text.substr(0, dash), first) &&
                    parseInteger(text.substr(dash + 1), last) && first >= 0 && last >= first &&
                    last <= MAX_FRAME;
    if (!ok) {
        throw UsageError("--frames needs FIRST-LAST with 0 <= FIRST <= LAST <= " + std::to_string(MAX_FRAME) +
                         ", got '" + text + "'");
    }
    return {first, last};
}

FrameRate parseFrameRate(const std::string& text) {
    double fps = 0;
    if (!parseNumber(text, fps) || !(fps > 0) || fps > MAX_FPS) {
        throw UsageError("--fps needs frames per second above 0 and up to 1000, got '" + text + "'");
    }
    // Whole rates keep a step of 1: "30" gives {30, 1}. Otherwise "29.97" gives 29970 thousandths,
    // i.e. {29970, 1000}. "29.9701" is 0.1 thousandth off a whole count and is turned down.
    if (fps == std::floor(fps)) return {static_cast<unsigned long>(fps), 1};
    double const thousandths = std::round(fps * FPS_STEP);
    // Below a thousandth the time scale would be 0.
    if (thousandths < 1 || std::fabs(thousandths - fps * FPS_STEP) > 1e-6 * FPS_STEP) {
        throw UsageError("--fps takes at most three decimals, got '" + text + "'");
    }
    return {static_cast<unsigned long>(thousandths), static_cast<long>(FPS_STEP)};
}

// Only the last run of '#' after the last '/' counts: "out/f_####.png" marks four characters,
// while "shots#1/a.png" has no run in its last component and stays a plain name.
FramePattern::FramePattern(std::string path, bool numbered) : path_(std::move(path)) {
    if (!numbered) return;
    std::size_t const slash = path_.find_last_of('/');
    std::size_t const from = slash == std::string::npos ? 0 : slash + 1;
    std::size_t const end = path_.find_last_of('#');
    if (end == std::string::npos || end < from) return;
    std::size_t begin = end;
    while (begin > from && path_[begin - 1] == '#') --begin;
    position_ = begin;
    length_ = end - begin + 1;
}

std::string FramePattern::frame(long long k) const {
    if (length_ == 0) return path_;
    std::string number = std::to_string(k);
    // With a run of four, frame 7 becomes "0007" and frame 12345 is written whole.
    if (number.size() < length_) number.insert(0, length_ - number.size(), '0');
    return path_.substr(0, position_) + number + path_.substr(position_ + length_);
}

KeySpec parseKeys(const std::string& text) {
    Assignment const a = splitAssignment(text, "--key");
    KeySpec spec{a.control, {}};
    auto bad = [&](std::string const& why) {
        return UsageError("--key " + a.control + ": " + why + " (keys are VALUE@SECONDS[,VALUE@SECONDS...])");
    };
    // VALUE@SECONDS,VALUE@SECONDS...: values may hold commas, times do not.
    std::string rest = a.value;
    while (true) {
        std::size_t const at = rest.find('@');
        if (at == std::string::npos) throw bad("'" + rest + "' has no @SECONDS");
        std::string const value = rest.substr(0, at);
        std::size_t const comma = rest.find(',', at);
        std::string const time =
            rest.substr(at + 1, comma == std::string::npos ? std::string::npos : comma - at - 1);
        double seconds = 0;
        if (!parseNumber(time, seconds)) throw bad("'" + time + "' is not a time in seconds");
        if (std::fabs(seconds) > MAX_KEY_SECONDS) {
            throw bad("key times go up to " + std::to_string(static_cast<int>(MAX_KEY_SECONDS)) + " seconds");
        }
        if (value.empty()) throw bad("a key at " + time + " s has no value");
        for (KeyedValue const& k : spec.keys) {
            // Times are compared in whole microseconds, so 1 and 1.0000001 s count as the same
            // key.
            if (std::lround(k.seconds * KEY_TIME_SCALE) == std::lround(seconds * KEY_TIME_SCALE)) {
                throw bad("two keys at " + time + " s");
            }
        }
        spec.keys.push_back({value, seconds});
        if (comma == std::string::npos) break;
        rest = rest.substr(comma + 1);
    }
    return spec;
}

// The line is only drawn for more than one frame and only when standard error is a terminal.
Progress::Progress(long long frames)
    : frames_(frames),
      active_(frames > 1 && isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()) {}

void Progress::frameDone(long long frame) {
    ++done_;
    if (!active_) return;
    double const elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    double const perFrame = elapsed / static_cast<double>(done_);
    double const left = perFrame * static_cast<double>(frames_ - done_);
    char line[160];
    // The '\r' returns to the start of the line, and the trailing spaces cover the tail of a
    // longer earlier line.
    std::snprintf(line, sizeof line, "\rframe %lld: %lld of %lld done, %.2f s per frame, %.0f s left   ",
                  frame, done_, frames_, perFrame, left);
    std::cerr << line << std::flush;
    shown_ = true;
}

// Resetting the flag makes a second call write nothing.
void Progress::finish() {
    if (shown_) std::cerr << "\n";
    shown_ = false;
}

}  // namespace lumora::render
