// tellanconv at the shell: exit statuses, its one-line messages, several files into a folder,
// the info dump and the repair of cut-off recordings. The program is run as a user would run it,
// under `timeout` so that a run that never ends fails instead of hanging the test.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tellanlib200/audiofiles/gsm_conversion.h"
#include "tellanlib200/audiofiles/gsm_header.h"
#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/audiofiles/recording_header.h"
#include "tellanlib200/audiofiles/sig_conversion.h"
#include "tellanlib200/audiofiles/sig_header.h"
#include "test_files.h"

namespace tellan {
namespace {

using test::Bytes;
using test::ReadAll;
using test::WriteAll;

class TellanconvTest : public testing::Test {
 protected:
  // Runs tellanconv with `args` (already quoted as needed); returns the exit status and keeps
  // standard output and standard error.
  int Run(const std::string& args) {
    const std::string errFile = dir_ / "stderr.txt";
    const int status =
        test::RunShell("cd '" + dir_.path().string() + "' && timeout 20 '" TELLANCONV_PATH "' " +
                           args + " 2>'" + errFile + "'",
                       &out_);
    const Bytes err = ReadAll(errFile);
    err_.assign(err.begin(), err.end());
    return status;
  }
  std::string At(const std::string& name) const { return dir_ / name; }

  void MakeSig(const std::string& name, size_t samples) {
    Bytes sig(138, 'h');
    for (int16_t s : test::TestSignal(samples)) sig.push_back(MuLawEncode(s));
    WriteAll(At(name), sig);
  }

  test::TempDir dir_;
  std::string out_, err_;
};

TEST_F(TellanconvTest, HelpAndBadCommandLines) {
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_NE(out_.find("usage: tellanconv"), std::string::npos);
  const char* bad[] = {"",
                       "frobnicate a b",
                       "sig2wav a.sig",
                       "sig2wav a b --gain x",
                       "wav2sig a b --gain 2",
                       "gsm2wav --bogus a b",
                       "info"};
  for (const char* args : bad) {
    EXPECT_EQ(Run(args), 64) << args;
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << args << ": " << err_;
  }
}

TEST_F(TellanconvTest, ConvertsLikeTheLibrary) {
  MakeSig("a.sig", 3000);
  ASSERT_EQ(Run("sig2wav a.sig a.wav --gain -2"), 0) << err_;
  EXPECT_EQ(err_, "");
  ASSERT_EQ(Sig2Wave(At("a.sig"), At("ref.wav"), -2), 0);
  EXPECT_EQ(ReadAll(At("a.wav")), ReadAll(At("ref.wav")));

  ASSERT_EQ(Run("wav2gsm a.wav a.gsm"), 0) << err_;
  ASSERT_EQ(Run("gsm2wav a.gsm b.wav"), 0) << err_;
  ASSERT_EQ(GsmToWave(At("a.gsm"), At("ref2.wav")), 0);
  EXPECT_EQ(ReadAll(At("b.wav")), ReadAll(At("ref2.wav")));
  ASSERT_EQ(Run("wav2sig b.wav b.sig"), 0) << err_;
  EXPECT_EQ(ReadAll(At("b.sig")).size(),
            138u + 3040 - 64 + 6);  // 3040 samples + 6 of the fact chunk
}

TEST_F(TellanconvTest, FailuresExitWithTheCodeAndNameTheFile) {
  struct Case {
    std::string args;
    int status;
    std::string file;  // the file the message must name
  };
  MakeSig("short.sig", 0);
  WriteAll(At("short.sig"), Bytes(100, 0));
  WriteAll(At("stereo.wav"), test::MakeWav(test::WavFields().Fmt(18).Channels(2), Bytes(400, 0)));
  WriteAll(At("bad.gsm"), Bytes(302 + 33, 0));
  const Case cases[] = {
      {"sig2wav short.sig x.wav", 1, "short.sig"},
      {"sig2wav missing.sig x.wav", 1, "missing.sig"},
      {"gsm2wav bad.gsm no/dir/x.wav", 2, "no/dir/x.wav"},
      {"wav2sig stereo.wav x.sig", 4, "stereo.wav"},
      {"wav2gsm short.sig x.gsm", 3, "short.sig"},
      {"gsm2wav bad.gsm x.wav", 3, "bad.gsm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Run(c.args), c.status);
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    EXPECT_EQ(err_.rfind("tellanconv: " + c.file + ": ", 0), 0u) << err_;
    // A failed conversion leaves no destination behind that it created (wav2gsm's refusal
    // leaves an empty one, gsm2wav's undecodable frame a partial one).
    for (const char* leftover : {"x.wav", "x.sig", "x.gsm"}) {
      EXPECT_FALSE(test::Exists(At(leftover))) << leftover;
    }
  }
  // A destination that was there before is the user's: a failure does not remove it.
  WriteAll(At("kept.gsm"), Bytes(10, 1));
  EXPECT_EQ(Run("wav2gsm short.sig kept.gsm"), 3);
  EXPECT_TRUE(test::Exists(At("kept.gsm")));
}

TEST_F(TellanconvTest, SeveralSourcesIntoAFolder) {
  std::filesystem::create_directory(At("out"));
  std::string sources;
  for (int i = 0; i < 6; ++i) {
    MakeSig("s" + std::to_string(i) + ".sig", 400);
    sources += " s" + std::to_string(i) + ".sig";
  }
  WriteAll(At("s2.sig"), Bytes(10, 0));  // this one fails; the others still convert
  EXPECT_EQ(Run("sig2wav" + sources + " out --progress"), 1);
  for (int i = 0; i < 6; ++i) {
    // The failed one leaves nothing behind.
    EXPECT_EQ(test::Exists(At("out/s" + std::to_string(i) + ".wav")), i != 2) << i;
  }
  EXPECT_NE(err_.find("sig2wav 6/6: s5.sig\n"), std::string::npos) << err_;
  EXPECT_NE(err_.find("tellanconv: s2.sig: "), std::string::npos) << err_;

  EXPECT_EQ(Run("sig2wav s0.sig s1.sig notafolder.wav"), 64);
}

TEST_F(TellanconvTest, InfoOfEachKind) {
  MakeSig("a.sig", 800);
  ASSERT_EQ(Sig2Wave(At("a.sig"), At("a.wav"), 1), 0);
  ASSERT_EQ(WaveToGsm(At("a.wav"), At("a.gsm")), 0);
  ASSERT_EQ(Wave2Sig(At("a.wav"), At("b.sig")), 0);
  ASSERT_EQ(Run("info a.sig b.sig a.wav a.gsm"), 0) << err_;
  for (const char* line :
       {"kind: SIG (header not recognised)\n", "mu-law samples: 800\n", "kind: SIG\n",
        "sample count field: 800 (the source WAV's samples; the conversion leaves out its last "
        "64)\n",
        "maker: TellanLib200 for Linux\n", "mu-law samples: 736\n", "kind: WAV\n",
        "format tag: 1 (PCM Linear)\n", "data size: 1600\n", "kind: GSM 06.10\n", "frames: 5\n",
        "duration: 0.100 s\n"}) {
    EXPECT_NE(out_.find(line), std::string::npos) << line << out_;
  }
  EXPECT_NE(out_.find("riff size: 1638 (not this file's"), std::string::npos) << out_;
  // A WAV cut short after its header: the header's count, what is there, and a warning.
  Bytes cut = ReadAll(At("a.wav"));
  cut.resize(cut.size() - 600);
  WriteAll(At("cut.wav"), cut);
  ASSERT_EQ(Run("info cut.wav"), 0) << err_;
  EXPECT_NE(out_.find("data size: 1600\nfile size: 1046\nwarning: cut short: the header counts "
                      "1600 bytes of sound, the file holds 1000 after its 46-byte header\n"
                      "duration: 0.062 s\n"),
            std::string::npos)
      << out_;
  WriteAll(At("junk.bin"), Bytes(500, 7));
  EXPECT_EQ(Run("info junk.bin"), 3);
  EXPECT_EQ(err_, "tellanconv: junk.bin: not a WAV, SIG or GSM file\n");
}

// Several sources into a folder never lose a file: a destination that is another listed source,
// or that two sources share, stops the run before anything is converted.
TEST_F(TellanconvTest, SeveralSourcesNeverOverwriteASourceOrEachOther) {
  for (const char* folder : {"d", "x", "y", "out"}) std::filesystem::create_directory(At(folder));
  MakeSig("d/a.sig", 400);
  MakeSig("x/a.sig", 400);
  MakeSig("y/a.sig", 500);
  MakeSig("b.sig", 400);
  const Bytes listedWav = test::MakeWav(test::WavFields(), Bytes(100, 1));
  WriteAll(At("d/a.wav"), listedWav);
  struct Case {
    std::string args;
    std::string named;  // the file the message names
  };
  const Case cases[] = {
      {"sig2wav d/a.sig d/a.wav d/", "d/a.wav"},
      {"sig2wav d/a.sig ./d/../d/a.wav d", "d/a.wav"},
      {"sig2wav x/a.sig y/a.sig out/", "out/a.wav"},
      {"sig2wav b.sig x/a.sig x/../x/a.sig out", "out/a.wav"},
      {"wav2sig d/a.wav x/a.sig d", "d/a.sig"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Run(c.args), 64);
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    EXPECT_NE(err_.find(c.named), std::string::npos) << err_;
    EXPECT_NE(err_.find("nothing converted"), std::string::npos) << err_;
    EXPECT_EQ(ReadAll(At("d/a.wav")), listedWav);
    EXPECT_TRUE(std::filesystem::is_empty(At("out")));
  }
  // Distinct names go through.
  EXPECT_EQ(Run("sig2wav x/a.sig b.sig out"), 0) << err_;
  EXPECT_TRUE(test::Exists(At("out/a.wav")) && test::Exists(At("out/b.wav")));
}

// Devices, FIFOs and folders are no audio files: refused at once, named as such.
TEST_F(TellanconvTest, SpecialFilesAreRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
  MakeSig("a.sig", 100);
  struct Case {
    std::string args;
    int status;
    std::string file;
  };
  const Case cases[] = {
      {"sig2wav /dev/zero x.wav", 1, "/dev/zero"},
      {"sig2wav fifo x.wav", 1, "fifo"},
      {"gsm2wav . x.wav", 1, "."},
      {"sig2wav a.sig fifo", 2, "fifo"},
      {"sig2wav a.sig /dev/null", 2, "/dev/null"},
      {"info fifo", 1, "fifo"},
      {"info /dev/zero", 1, "/dev/zero"},
      {"repair fifo", 1, "fifo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Run(c.args), c.status);
    EXPECT_EQ(
        err_.rfind(
            "tellanconv: " + c.file + ": not a regular file (a folder, device, FIFO or socket)", 0),
        0u)
        << err_;
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
  }
  EXPECT_FALSE(test::Exists(At("x.wav")));
}

// A GSM file cut inside its header has no frames, and no count below zero.
TEST_F(TellanconvTest, InfoOfAGsmFileCutInsideItsHeader) {
  const GsmHeader header = MakeGsmHeader(18, 38, 0);
  for (const size_t length : {280u, 301u}) {
    SCOPED_TRACE(length);
    WriteAll(At("short.gsm"), Bytes(header.begin(), header.begin() + length));
    ASSERT_EQ(Run("info short.gsm"), 0) << err_;
    EXPECT_NE(out_.find("kind: GSM 06.10\nriff size: 38 ("), std::string::npos) << out_;
    EXPECT_NE(out_.find("frames: 0\n"), std::string::npos) << out_;
    EXPECT_NE(out_.find("header cut short: " + std::to_string(length) + " of 302 bytes\n"),
              std::string::npos)
        << out_;
    EXPECT_NE(out_.find("duration: 0.000 s\n"), std::string::npos) << out_;
  }
}

// The maker text of a SIG header is the file's, not ours: a line break in it cannot forge a line
// of the dump, nor an escape sequence reach the terminal.
TEST_F(TellanconvTest, InfoShowsControlBytesOfAHeaderTextEscaped) {
  const SigHeader header = MakeSigHeader(10);
  Bytes sig(header.begin(), header.end());
  std::string forged = "Ours\nframes: 99\x1b[2J";
  forged.resize(32, ' ');
  std::copy(forged.begin(), forged.end(), sig.begin() + 102);
  sig.resize(148, 0xFF);
  WriteAll(At("forged.sig"), sig);
  ASSERT_EQ(Run("info forged.sig"), 0) << err_;
  EXPECT_NE(out_.find("\nmaker: Ours\\x0Aframes: 99\\x1B[2J\n"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("\nframes: "), std::string::npos) << out_;
}

// A recording cut off (kill -9) keeps the header of an empty recording written when it
// started, in front of its sound; repair writes the header its stop would have written,
// counting whole samples or frames. A SIG recording's header never counts its sound.
TEST_F(TellanconvTest, RepairGivesACutOffRecordingItsFinalHeader) {
  const std::vector<int16_t> signal = test::TestSignal(8000);
  Bytes muLaw;
  for (int16_t s : signal) muLaw.push_back(MuLawEncode(s));
  const Bytes linear = test::SamplesLE(signal);
  WriteAll(At("speech.wav"), test::MakeWav(test::WavFields(), linear));
  ASSERT_EQ(WaveToGsm(At("speech.wav"), At("speech.gsm")), 0);
  const Bytes speechGsm = ReadAll(At("speech.gsm"));
  const Bytes frames(speechGsm.begin() + 302, speechGsm.end());  // 50 frames

  const auto start = [](int16_t format) {
    if (format == 1) {
      const SigRecordingHeader h = MakeSigRecordingHeader();
      return Bytes(h.begin(), h.end());
    }
    return RecordingHeaderImage(0, format);
  };
  struct Case {
    const char* name;
    int16_t format;
    Bytes sound;
    Bytes tail;           // a partial last sample or frame, left uncounted
    std::string what;     // on standard output
    std::string soxInfo;  // rate, channels, samples, bits, encoding; empty: SoX not asked
  };
  const Case cases[] = {
      {"mulaw.wav",
       0,
       muLaw,
       {},
       "repaired mu-law WAV recording, 8000 bytes of sound",
       "8000\n1\n8000\n8\nu-law\n"},
      {"linear.wav",
       2,
       linear,
       {7},
       "repaired 16-bit WAV recording, 16000 bytes of sound",
       "8000\n1\n8000\n16\nSigned Integer PCM\n"},
      {"speech.gsm", 3, frames, Bytes(20, 0xD1), "repaired GSM recording, 1650 bytes of sound", ""},
      {"speech.sig", 1, muLaw, {}, "SIG recording, whose header never counts its sound", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes cut = test::Cat({start(c.format), c.sound, c.tail});
    WriteAll(At(c.name), cut);
    ASSERT_EQ(Run(std::string("repair ") + c.name), 0) << err_;
    EXPECT_EQ(out_, std::string(c.name) + ": " + c.what +
                        (c.format == 1 ? ": nothing to repair\n" : "\n"));
    const Bytes repaired = ReadAll(At(c.name));
    if (c.format == 1) {
      EXPECT_EQ(repaired, cut);
      continue;
    }
    const Bytes header = RecordingHeaderImage(static_cast<uint32_t>(c.sound.size()), c.format);
    EXPECT_EQ(repaired, test::Cat({header, c.sound, c.tail}));
    // A second repair finds it complete and changes nothing.
    ASSERT_EQ(Run(std::string("repair ") + c.name), 0) << err_;
    EXPECT_NE(out_.find("already complete"), std::string::npos) << out_;
    EXPECT_EQ(ReadAll(At(c.name)), repaired);
    if (!c.soxInfo.empty() && test::HaveTool("sox")) {
      EXPECT_EQ(test::SoxInfo(At(c.name)), c.soxInfo);
    }
  }
  // The repaired GSM recording decodes frame by frame.
  ASSERT_EQ(GsmToWave(At("speech.gsm"), At("decoded.wav")), 0);
  EXPECT_EQ(ReadAll(At("decoded.wav")).size(), 58u + 50 * 320);

  // Files that are no cut-off recording of ours are left as they are.
  WriteAll(At("foreign.wav"), test::MakeWav(test::WavFields(), linear));
  Bytes grown = test::Cat({RecordingHeaderImage(100, 0), Bytes(300, 0x55)});
  WriteAll(At("grown.wav"), grown);
  struct Refusal {
    std::string args;
    int status;
    std::string message;
  };
  const Refusal refusals[] = {
      {"repair foreign.wav", 3, "foreign.wav: not a WAV, SIG or GSM recording of this library"},
      {"repair grown.wav", 3, "grown.wav: mu-law WAV recording whose header counts another size"},
      {"repair missing.wav", 1, "missing.wav: cannot open for writing: No such file"},
      {"repair", 64, "repair: needs at least one file"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.args);
    EXPECT_EQ(Run(r.args), r.status);
    EXPECT_EQ(err_.rfind("tellanconv: " + r.message, 0), 0u) << err_;
  }
  EXPECT_EQ(ReadAll(At("foreign.wav")), test::MakeWav(test::WavFields(), linear));
  EXPECT_EQ(ReadAll(At("grown.wav")), grown);

  // Several files: each is tried; the status is that of the first that failed, whatever the
  // files after it give.
  EXPECT_EQ(Run("repair missing.wav linear.wav"), 1);
  EXPECT_NE(out_.find("linear.wav: 16-bit WAV recording already complete"), std::string::npos);
  EXPECT_EQ(Run("repair linear.wav grown.wav missing.wav"), 3);
  EXPECT_EQ(Run("repair linear.wav mulaw.wav"), 0);
}

// On a read-only disk a complete recording has nothing to repair (0); a cut-off one cannot be
// repaired there (1). The disk is a read-only bind mount in a mount namespace of its own.
TEST_F(TellanconvTest, RepairOnAReadOnlyDisk) {
  const std::vector<int16_t> signal = test::TestSignal(800);
  Bytes muLaw;
  for (int16_t s : signal) muLaw.push_back(MuLawEncode(s));
  WriteAll(At("complete.wav"),
           test::Cat({RecordingHeaderImage(static_cast<uint32_t>(muLaw.size()), 0), muLaw}));
  WriteAll(At("cut.wav"), test::Cat({RecordingHeaderImage(0, 0), muLaw}));
  const std::string dir = dir_.path().string();
  const auto run = [&](const std::string& file) {
    return test::RunShell("unshare -rm sh -c \"mount --bind '" + dir + "' '" + dir +
                              "' && mount -o remount,bind,ro '" + dir + "' || exit 99; cd '" + dir +
                              "' && timeout 20 '" TELLANCONV_PATH "' repair " + file +
                              "\" 2>/dev/null",
                          &out_);
  };
  const int complete = run("complete.wav");
  if (complete == 99 || complete == 127) GTEST_SKIP() << "no read-only bind mount here";
  EXPECT_EQ(complete, 0);
  EXPECT_EQ(out_, "complete.wav: mu-law WAV recording already complete, 800 bytes of sound\n");
  EXPECT_EQ(run("cut.wav"), 1);
  EXPECT_EQ(run("complete.wav cut.wav"), 1);
}

}  // namespace
}  // namespace tellan
