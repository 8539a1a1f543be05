// Sequences of frames: frame ranges, frame-number patterns in file names,
// keyed control values and the progress line.
#pragma once

#include "cli_errors.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace lumora::render {

// "FIRST-LAST", both frame numbers 0..MAX_FRAME, FIRST <= LAST.
struct FrameRange {
    long long first = 0;
    long long last = 0;
    long long count() const { return last - first + 1; }
};
inline constexpr long long MAX_FRAME = 9999999;
FrameRange parseFrameRange(const std::string& text);

// Frames per second: a positive number up to 1000 with at most three
// decimals (23.976, 29.97, 30, ...). The host counts time in units of
// 1 / scale seconds, a frame lasting `step` of them.
struct FrameRate {
    unsigned long scale = 30;
    long step = 1;
};
FrameRate parseFrameRate(const std::string& text);

// A file name whose last component holds a run of '#': frame k takes the
// run's place, zero-padded to the run's length (longer numbers are written
// whole). Without a run, or when not `numbered`, the name serves every frame.
class FramePattern {
public:
    explicit FramePattern(std::string path, bool numbered = true);
    bool isPattern() const { return length_ > 0; }
    std::string frame(long long k) const;
    std::string const& text() const { return path_; }

private:
    std::string path_;
    std::size_t position_ = 0;
    std::size_t length_ = 0;
};

// `--key CONTROL=VALUE@SECONDS[,VALUE@SECONDS...]`: the control and its keys,
// each value as written (it may hold commas: points, colours) and its time.
struct KeyedValue {
    std::string value;
    double seconds = 0;
};
struct KeySpec {
    std::string control;
    std::vector<KeyedValue> keys;
};
KeySpec parseKeys(const std::string& text);

// Key times are kept in microseconds: |seconds| up to this.
inline constexpr double MAX_KEY_SECONDS = 2000;
inline constexpr unsigned long KEY_TIME_SCALE = 1000000;

// Frames done, time per frame and time left on one line of standard error
// that is rewritten in place; only when standard error is a terminal.
class Progress {
public:
    explicit Progress(long long frames);
    void frameDone(long long frame);
    // Ends the line (after the last frame, or before an error message).
    void finish();

private:
    long long frames_;
    long long done_ = 0;
    bool shown_ = false;
    bool active_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace lumora::render
