// tellanconv at the shell: exit statuses, its one-line messages, several files into a folder,
// and the info dump. The program is run as a user would run it.
#include <gtest/gtest.h>

#include "tellanlib200/audiofiles/gsm_conversion.h"
#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/audiofiles/sig_conversion.h"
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
        test::RunShell("cd '" + dir_.path().string() + "' && '" TELLANCONV_PATH "' " + args +
                           " 2>'" + errFile + "'",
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
  WriteAll(At("stereo.wav"), test::MakeWav(test::WavSpec().Fmt(18).Channels(2), Bytes(400, 0)));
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
  }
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
    EXPECT_EQ(test::Exists(At("out/s" + std::to_string(i) + ".wav")), true) << i;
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
        "sample count field: 800\n", "maker: TellanLib200 for Linux\n", "mu-law samples: 736\n",
        "kind: WAV\n", "format tag: 1 (PCM Linear)\n", "data size: 1600\n", "kind: GSM 06.10\n",
        "frames: 5\n", "duration: 0.100 s\n"}) {
    EXPECT_NE(out_.find(line), std::string::npos) << line << out_;
  }
  WriteAll(At("junk.bin"), Bytes(500, 7));
  EXPECT_EQ(Run("info junk.bin"), 3);
  EXPECT_EQ(err_, "tellanconv: junk.bin: not a WAV, SIG or GSM file\n");
}

}  // namespace
}  // namespace tellan
