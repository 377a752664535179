// SdlAudio, which plays the window's and the page's sounds, on SDL's disk
// driver: it plays in real time like a sound card but writes what it would
// have played to a file, which these tests read back once the device is closed.

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "headless_game.h"
#include "platform/canvas.h"
#include "platform/sdl/sdl_audio.h"

namespace {

namespace fs = std::filesystem;
using Frame = std::array<int, 2>;  // left, right

// The disk driver plays the format SdlAudio asks for: 22050 Hz, 16-bit, stereo.
constexpr int kRate = 22050;
constexpr int kBuffer = 1024;  // frames of one device buffer
// Format conversion goes through floats in SDL, which may round a step off.
constexpr int kRounding = 40;

// Compares each channel by itself, so a frame with left and right swapped does not pass unless the
// two are about equal.
bool near(const Frame& a, const Frame& b) {
    return std::abs(a[0] - b[0]) <= kRounding && std::abs(a[1] - b[1]) <= kRounding;
}
// Exact, with no rounding allowance: a quiet sample must not pass for silence.
bool silent(const Frame& f) { return f[0] == 0 && f[1] == 0; }

// A square wave with a slope on each half, never zero, so that the output
// shows exactly where a sound is.
int tone(int i, int amplitude) { return ((i / 25) % 2 ? amplitude : -amplitude) + (i % 25) * amplitude / 200; }

// A PCM WAV file of interleaved 8-bit (unsigned) or 16-bit samples.
void writeWav(const fs::path& file, int rate, int channels, int bits, const std::vector<int>& samples) {
    // Writes the lowest byte first, as WAV files need it: the value 1 in two bytes becomes 01 00.
    auto put = [](std::string& out, unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    std::string data;
    // The cast wraps a negative sample around, and its low bytes are then the two's complement
    // form: -300 is stored as d4 fe.
    for (int s : samples) put(data, static_cast<unsigned>(s), bits / 8);
    std::string wav = "RIFF";
    // The RIFF size leaves out its own first eight bytes: 4 for "WAVE", 24 for the format chunk
    // and 8 for the head of the data chunk make 36, plus the samples.
    put(wav, static_cast<unsigned>(36 + data.size()), 4);
    wav += "WAVEfmt ";
    put(wav, 16, 4);
    put(wav, 1, 2);
    put(wav, static_cast<unsigned>(channels), 2);
    put(wav, static_cast<unsigned>(rate), 4);
    // Bytes per second, then bytes per frame. For mono 16-bit at 22050 Hz these are 44100 and 2.
    put(wav, static_cast<unsigned>(rate * channels * bits / 8), 4);
    put(wav, static_cast<unsigned>(channels * bits / 8), 2);
    put(wav, static_cast<unsigned>(bits), 2);
    wav += "data";
    put(wav, static_cast<unsigned>(data.size()), 4);
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // the function returns.
    std::ofstream(file, std::ios::binary) << wav << data;
}

// Mono, 16-bit, at the device's rate: what each frame of `frames` is heard as.
std::vector<Frame> writeMono(const fs::path& file, int frames, const std::function<int(int)>& sample) {
    std::vector<int> samples;
    std::vector<Frame> heard;
    for (int i = 0; i < frames; ++i) {
        samples.push_back(sample(i));
        // A mono sample is heard on both sides. The function is called twice for each frame, so it
        // must return the same value for the same index.
        heard.push_back({sample(i), sample(i)});
    }
    writeWav(file, kRate, 1, 16, samples);
    return heard;
}

// Asks every 2 milliseconds and gives up after 20 seconds with false, so a sound that never ends
// fails a test instead of hanging it.
template <class Done>
bool waitUntil(Done&& done) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(2)))
        if (done()) return true;
    return false;
}

class DiskAudio : public testing::Test {
protected:
    void SetUp() override {
        dir_ = testing_support::freshDir("sounds");
        // Set before SDL's audio starts, because that is when SDL chooses its driver.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        // Silence, played to know that the device has played at least its
        // length since: the tests wait on sounds, not on the clock.
        writeMono(dir_ / "pause.wav", kPauseFrames, [](int) { return 0; });
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

    // A failed ASSERT leaves only this function, not the test that called it; the test goes on to
    // its next line.
    static void waitForEnd(platform::SdlAudio& audio, const std::string& sound) {
        ASSERT_TRUE(waitUntil([&] { return !audio.isPlaying(sound); })) << sound << " never ended";
    }
    static void playThrough(platform::SdlAudio& audio, const std::string& sound) {
        // The priority 100 is above that of the sounds the tests play, so the pause gets a channel
        // even if it has to halt another sound.
        audio.play(sound, false, 100);
        waitForEnd(audio, sound);
    }

    // Everything the device played, once it is closed.
    std::vector<Frame> output() const {
        std::ifstream in(output_, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), {}};
        // Four bytes make a frame, two for each channel. The division drops an incomplete frame at
        // the end.
        std::vector<Frame> frames(bytes.size() / 4);
        for (size_t i = 0; i < frames.size(); ++i)
            for (int c = 0; c < 2; ++c) {
                Sint16 s;
                // Copied byte by byte, since the buffer holds plain chars and must not be read
                // through a Sint16 pointer. The right sample of frame 3 starts at byte 14.
                std::memcpy(&s, bytes.data() + 4 * i + 2 * c, 2);
                frames[i][c] = s;
            }
        return frames;
    }

    // 6615 frames, or 0.3 seconds. The loop test relies on this being longer than three rounds of
    // its hum.
    static constexpr int kPauseFrames = kRate * 3 / 10;
    fs::path dir_;
    fs::path output_ = testing_support::freshDir("output") / "played.raw";
};

// Gives the size of the output when all of it is silent, so callers check the result against the
// size before they use it.
size_t firstSound(const std::vector<Frame>& out) {
    size_t i = 0;
    while (i < out.size() && silent(out[i])) ++i;
    return i;
}

// Gives the index after the last audible frame, or 0 if there is none. With 3 silent, 2 audible
// and 4 silent frames the two functions return 3 and 5, so their difference is the length.
size_t lastSound(const std::vector<Frame>& out) {
    size_t i = out.size();
    while (i > 0 && silent(out[i - 1])) --i;
    return i;
}

// Sounds of every kind of file the game may ship, played once: a shipped
// one, or one written here in that format.
struct FileCase {
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores
    // and must be unique in its list.
    const char* name;
    const char* shipped;  // a sound of assets/sounds, or nullptr
    // For a shipped file these are what its header is checked against; for the others they decide
    // how the file is written.
    int rate, channels, bits;
};

class DiskAudioFile : public DiskAudio, public testing::WithParamInterface<FileCase> {};
// GoogleTest finds this by the parameter's type and prints the name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

const FileCase kFileCases[] = {
    {"ShippedMono16Bit", "sndTlumic", kRate, 1, 16},
    {"Stereo16Bit", nullptr, kRate, 2, 16},
    {"Mono8Bit", nullptr, kRate, 1, 8},
    {"Mono16BitAtTwiceTheRate", nullptr, 2 * kRate, 1, 16},
};

struct Written {
    std::vector<Frame> heard;  // as the device plays them; empty when resampled
    double frames;             // its length at the device's rate
};

// Puts the case's file in place and works out what should be heard. Both ways fill samples with
// the interleaved values of the file, so the conversion to frames below serves them alike.
Written writeCase(const FileCase& c, const fs::path& file) {
    std::vector<int> samples;
    if (c.shipped) {
        fs::copy_file(testing_support::assetsDir() / "sounds" / (std::string(c.shipped) + ".wav"), file);
        SDL_AudioSpec wav;
        Uint8* data = nullptr;
        Uint32 length = 0;
        if (!SDL_LoadWAV(file.c_str(), &wav, &data, &length)) return {{}, 0};
        EXPECT_EQ(wav.format, AUDIO_S16LSB);
        EXPECT_EQ(wav.channels, c.channels);
        EXPECT_EQ(wav.freq, c.rate);
        // The condition leaves out a single odd byte at the end, which would be half a sample.
        for (Uint32 i = 0; i + 1 < length; i += 2) {
            Sint16 s;
            std::memcpy(&s, data + i, 2);
            samples.push_back(s);
        }
        // SDL allocated the buffer and has to free it; the samples were copied out before.
        SDL_FreeWAV(data);
    } else {
        // A quarter of a second, each channel its own tone; 8-bit samples are unsigned.
        for (int i = 0; i < c.rate / 4; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                samples.push_back(c.bits == 8 ? 128 + tone(i, 24) : tone(i + 10 * ch, 3000 / (ch + 1)));
        writeWav(file, c.rate, c.channels, c.bits, samples);
    }
    // Samples to frames, then to the device's rate. At twice the rate 11025 frames last as long as
    // 5512.5 of the device's, hence a double.
    Written w{{}, static_cast<double>(samples.size()) / c.channels * kRate / c.rate};
    // Resampling changes the single values, so nothing exact can be expected; the test then checks
    // only the length.
    if (c.rate != kRate) return w;
    for (size_t i = 0; i < samples.size(); i += static_cast<size_t>(c.channels)) {
        // The second index is that of the last channel, so a mono frame uses its one sample for
        // both sides.
        Frame f{samples[i], samples[i + static_cast<size_t>(c.channels) - 1]};
        // 8-bit samples lie around 128 and are scaled up to 16 bits: 104 becomes -24 * 256 =
        // -6144.
        if (c.bits == 8) f = {(f[0] - 128) * 256, (f[1] - 128) * 256};
        w.heard.push_back(f);
    }
    return w;
}

TEST_P(DiskAudioFile, IsHeardOnceAsItsFileHasIt) {
    const FileCase& c = GetParam();
    auto [heard, frames] = writeCase(c, dir_ / "shot.wav");
    {
        // The block ends the life of the audio object, which closes the device. Only then does the
        // file hold everything that was played.
        platform::SdlAudio audio(dir_);
        audio.play("shot", false, 0);
        EXPECT_TRUE(audio.isPlaying("shot"));
        waitForEnd(audio, "shot");
        // Adds a known stretch of silence after the sound, so that a sound going on too long would
        // be heard in it.
        playThrough(audio, "pause");
    }
    std::vector<Frame> out = output();
    size_t first = firstSound(out), last = lastSound(out);
    ASSERT_LT(first, out.size()) << "nothing was heard";
    EXPECT_NEAR(static_cast<double>(last - first), frames, 2 * kBuffer);
    // One buffer of slack: at least 6615 - 1024 = 5591 silent frames must follow the sound.
    EXPECT_GE(out.size() - last, static_cast<size_t>(kPauseFrames - kBuffer)) << "the sound went on after its end";
    if (heard.empty()) return;

    // Where the sound began: its own leading silence is not heard either.
    size_t lead = firstSound(heard);
    // The subtraction below is unsigned and would wrap around to a huge start if less silence were
    // found than the file itself begins with.
    ASSERT_GE(first, lead);
    size_t start = first - lead;
    ASSERT_GE(out.size(), start + heard.size());
    // Counts every wrong frame but reports only the first five, so that a shifted sound does not
    // flood the output.
    size_t wrong = 0;
    for (size_t i = 0; i < heard.size(); ++i)
        if (!near(out[start + i], heard[i]) && wrong++ < 5)
            ADD_FAILURE() << "frame " << i << " is " << out[start + i][0] << "," << out[start + i][1] << " not "
                          << heard[i][0] << "," << heard[i][1];
    EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, DiskAudioFile, testing::ValuesIn(kFileCases),
                         [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST_F(DiskAudio, ALoopRepeatsUntilStopped) {
    // 1837 frames, which is no multiple of the tone's period of 50. The wave jumps where a round
    // begins again, so a frame lost or added at the seam spoils the match.
    constexpr int kLength = kRate / 12;
    std::vector<Frame> hum = writeMono(dir_ / "hum.wav", kLength, [](int i) { return tone(i, 2000); });
    {
        platform::SdlAudio audio(dir_);
        audio.play("hum", true, 0);
        playThrough(audio, "pause");
        EXPECT_TRUE(audio.isPlaying("hum"));
        audio.stop("hum");
        EXPECT_FALSE(audio.isPlaying("hum"));
        playThrough(audio, "pause");
    }
    std::vector<Frame> out = output();
    size_t first = firstSound(out);
    // Runs on from here as long as the output equals the repeated hum. The tone is never zero, so
    // the first audible frame is the hum's frame 0.
    size_t i = first;
    while (i < out.size() && near(out[i], hum[(i - first) % kLength])) ++i;
    // The pause started no earlier than the hum and lasts longer than three rounds.
    EXPECT_GE(i - first, static_cast<size_t>(3 * kLength));
    // The run of matching frames must end exactly where the last audible frame ends.
    EXPECT_EQ(lastSound(out), i) << "something other than the hum was heard, or it went on after stop";
    EXPECT_GE(out.size() - i, static_cast<size_t>(kPauseFrames - kBuffer));
}

TEST_F(DiskAudio, StopAllSilencesLoopsAndSoundsAlike) {
    writeMono(dir_ / "hum.wav", kRate / 10, [](int i) { return tone(i, 2000); });
    writeMono(dir_ / "drone.wav", kRate / 7, [](int i) { return tone(i, -900); });
    // Two seconds long, so it is still going when stopAll is called after a pause of 0.3 seconds.
    // Less than one second of sound in the output shows that it was cut off.
    writeMono(dir_ / "siren.wav", 2 * kRate, [](int i) { return tone(i, 500); });
    {
        platform::SdlAudio audio(dir_);
        audio.play("hum", true, 0);
        audio.play("drone", true, 0);
        audio.play("siren", false, 0);
        playThrough(audio, "pause");
        audio.stopAll();
        for (const char* s : {"hum", "drone", "siren"}) EXPECT_FALSE(audio.isPlaying(s)) << s;
        playThrough(audio, "pause");
    }
    std::vector<Frame> out = output();
    size_t first = firstSound(out), last = lastSound(out);
    ASSERT_LT(first, out.size());
    EXPECT_LT(last - first, static_cast<size_t>(kRate)) << "the siren played on";
    EXPECT_GE(out.size() - last, static_cast<size_t>(kPauseFrames - kBuffer));
}

TEST_F(DiskAudio, TwoSoundsAtOnceAreAddedUp) {
    constexpr int kLength = kRate / 5;
    // Constant values let each output frame be sorted by its level alone: 1000,1000 for one sound,
    // 300,-300 for the other and 1300,700 for both.
    writeMono(dir_ / "low.wav", kLength, [](int) { return 1000; });
    std::vector<int> stereo;
    for (int i = 0; i < kLength; ++i) stereo.insert(stereo.end(), {300, -300});
    writeWav(dir_ / "wide.wav", kRate, 2, 16, stereo);
    {
        platform::SdlAudio audio(dir_);
        audio.play("low", false, 0);
        audio.play("wide", false, 0);
        EXPECT_TRUE(audio.isPlaying("low"));
        EXPECT_TRUE(audio.isPlaying("wide"));
        ASSERT_TRUE(waitUntil([&] { return !audio.isPlaying("low") && !audio.isPlaying("wide"); }));
        playThrough(audio, "pause");
    }
    const Frame low{1000, 1000}, wide{300, -300}, both{1300, 700};
    int lowOnly = 0, wideOnly = 0, together = 0, other = 0;
    for (const Frame& f : output()) {
        if (silent(f)) continue;
        if (near(f, both)) ++together;
        else if (near(f, low)) ++lowOnly;
        else if (near(f, wide)) ++wideOnly;
        else if (other++ < 5) ADD_FAILURE() << "heard " << f[0] << "," << f[1];
    }
    EXPECT_EQ(other, 0);
    // If the second sound starts 100 frames after the first, this is 100 + 4310 = 4410, the whole
    // length. So neither sound loses a frame, whatever the offset.
    EXPECT_EQ(lowOnly + together, kLength);
    EXPECT_EQ(wideOnly + together, kLength);
    // The two play calls may fall on either side of a buffer's start, so an offset of up to one
    // buffer is allowed.
    EXPECT_GE(together, kLength - kBuffer);
}

// Which channel a sound takes, on the real device.
class DiskAudioChannels : public DiskAudio {
protected:
    void SetUp() override {
        // Comes first, because it creates the folder the files are written to.
        DiskAudio::SetUp();
        // One sound more than the eight channels, so that a test can ask for a ninth.
        for (int i = 0; i < 9; ++i) {
            writeMono(dir_ / ("hum" + std::to_string(i) + ".wav"), kRate / 10, [](int i) { return tone(i, 300); });
            writeMono(dir_ / ("tick" + std::to_string(i) + ".wav"), kRate / 20, [](int i) { return tone(i, 300); });
        }
    }
    static std::string hum(int i) { return "hum" + std::to_string(i); }
    static std::string tick(int i) { return "tick" + std::to_string(i); }
    // Counts only the first eight hums; the ninth is asked for separately.
    static int humsPlaying(platform::SdlAudio& audio) {
        int n = 0;
        for (int i = 0; i < 8; ++i) n += audio.isPlaying(hum(i));
        return n;
    }
};

TEST_F(DiskAudioChannels, AHigherPriorityHaltsOneOfEightBusyChannels) {
    platform::SdlAudio audio(dir_);
    for (int i = 0; i < 8; ++i) audio.play(hum(i), true, 1);
    EXPECT_EQ(humsPlaying(audio), 8);
    // The same priority is not enough to take a busy channel, so the ninth hum is refused and the
    // others play on.
    audio.play(hum(8), true, 1);
    EXPECT_FALSE(audio.isPlaying(hum(8)));
    EXPECT_EQ(humsPlaying(audio), 8);
    audio.play(hum(8), true, 2);
    EXPECT_TRUE(audio.isPlaying(hum(8)));
    // One of the eight had to make way. Which one is left open, so the test counts instead of
    // naming it.
    EXPECT_EQ(humsPlaying(audio), 7);
}

TEST_F(DiskAudioChannels, StopSilencesOnlyThatSound) {
    platform::SdlAudio audio(dir_);
    for (int i = 0; i < 8; ++i) audio.play(hum(i), true, 0);
    audio.stop(hum(3));
    // Stopping a sound that no longer plays must do nothing; in particular it must not halt a
    // neighbouring channel.
    audio.stop(hum(3));
    EXPECT_FALSE(audio.isPlaying(hum(3)));
    EXPECT_EQ(humsPlaying(audio), 7);
}

TEST_F(DiskAudioChannels, AChannelIsFreeOnceItsSoundEnded) {
    platform::SdlAudio audio(dir_);
    // Priority 5 is above the hums' 0, so a hum can start later only where the tick's channel has
    // become free.
    for (int i = 0; i < 8; ++i) audio.play(tick(i), false, 5);
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 0; i < 8; ++i)
            if (audio.isPlaying(tick(i))) return false;
        return true;
    }));
    // Busy channels would each refuse a lower priority.
    for (int i = 0; i < 8; ++i) audio.play(hum(i), true, 0);
    EXPECT_EQ(humsPlaying(audio), 8);
}

// A sound the game cannot have, asked for in either way.
struct BadFileCase {
    const char* name;
    const char* content;  // nullptr: no file at all
    const char* message;
    bool preload;
};

class DiskAudioBadFile : public DiskAudio, public testing::WithParamInterface<BadFileCase> {};
void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

TEST_P(DiskAudioBadFile, IsAnAssetError) {
    const BadFileCase& c = GetParam();
    fs::path file = dir_ / "shot.wav";
    // Tests the pointer and not the length, so a case with empty content still creates a file
    // without bytes.
    if (c.content) std::ofstream(file, std::ios::binary) << c.content;
    platform::SdlAudio audio(dir_);
    try {
        if (c.preload) audio.preload("shot");
        else audio.play("shot", false, 0);
        // Reached only if neither call threw. It marks the test as failed but lets it run on to
        // the last check.
        ADD_FAILURE() << "no error";
    } catch (const platform::AssetError& e) {
        EXPECT_EQ(e.message, c.message + file.string());
    }
    EXPECT_FALSE(audio.isPlaying("shot"));
}

const BadFileCase kBadFiles[] = {
    {"MissingPreloaded", nullptr, "missing sound: ", true},
    {"MissingPlayed", nullptr, "missing sound: ", false},
    {"NotAWavPreloaded", "ID3 these bytes are no RIFF file", "unreadable sound: ", true},
    {"NotAWavPlayed", "ID3 these bytes are no RIFF file", "unreadable sound: ", false},
    {"EmptyPreloaded", "", "unreadable sound: ", true},
};

INSTANTIATE_TEST_SUITE_P(Files, DiskAudioBadFile, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.name); });

TEST_F(DiskAudio, WithoutADeviceTheGameIsSilentButChecksItsFiles) {
    // The disk driver cannot open a file in a folder that is not there.
    setenv("SDL_DISKAUDIOFILE", (dir_ / "no-such-folder" / "played.raw").c_str(), 1);
    writeMono(dir_ / "shot.wav", kRate / 10, [](int i) { return tone(i, 3000); });
    // Wraps just the constructor, as the message about the missing device is written there.
    testing::internal::CaptureStderr();
    platform::SdlAudio audio(dir_);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("dravenka: no audio device ("), std::string::npos) << said;
    EXPECT_NE(said.find("); playing without sound\n"), std::string::npos) << said;

    audio.preload("shot");
    // Even a loop does not count as playing without a device, so code that waits for a sound to
    // end is not held up.
    audio.play("shot", true, 0);
    EXPECT_FALSE(audio.isPlaying("shot"));
    audio.stop("shot");
    audio.stopAll();
    try {
        // A missing file is an error with or without a device, so a machine without sound still
        // finds it.
        audio.preload("gone");
        ADD_FAILURE() << "no error";
    } catch (const platform::AssetError& e) {
        EXPECT_EQ(e.message, "missing sound: " + (dir_ / "gone.wav").string());
    }
}

}  // namespace
