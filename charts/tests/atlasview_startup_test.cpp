// atlasview's start-up refusals, each run as a user would meet it: the program in a folder
// of its own, ending with its exit code and saying why in its log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"

using namespace std::chrono_literals;
using testkit::Process;
using testkit::WaitUntil;
namespace fs = std::filesystem;

namespace {

constexpr auto kTimeout = 60s;
constexpr const char* kLoopback = "ip 127.0.0.1\nmask 255.0.0.0\n";

struct Refusal {
  const char* name;
  std::string parameters;  // QelMaps.cfg after the loopback lines
  bool bezel, maps;        // the bezel image, and one set of charts
  int exitCode;
  const char* logged;
};

class AtlasviewStartup : public ::testing::TestWithParam<Refusal> {
 protected:
  // A run folder: the parameter file, the demo database, and the chart folder as asked.
  std::string Prepare(const std::string& name, const std::string& parameters, bool bezel, bool maps) {
    const std::string where = dir / name;
    testkit::MakeDirectory(where + "/Charts/M00");
    testkit::WriteFile(where + "/QelMaps.cfg", std::string(kLoopback) + parameters);
    EXPECT_TRUE(tools::navdb::WriteNavDatabase(where + "/QelData.dat", tools::navdb::DemoDatabase()));
    if (bezel) fs::copy_file(fs::path(CHART_ART_DIR) / "bcmtz.rls", where + "/Charts/bcmtz.rls");
    if (maps) {
      Process chartgen(CHARTGEN_PATH, {where + "/Charts"}, where);
      EXPECT_EQ(chartgen.Wait(kTimeout).value_or(-1), 0);
    }
    return where;
  }
  std::unique_ptr<Process> Start(const std::string& where) {
    const std::string root = std::getenv("QEL_ROOT");  // the scratch folder's, for the others
    setenv("QEL_ROOT", where.c_str(), 1);
    setenv("QEL_HEADLESS", "1", 1);
    auto p = std::make_unique<Process>(ATLASVIEW_PATH, std::vector<std::string>{}, where);
    setenv("QEL_ROOT", root.c_str(), 1);
    return p;
  }
  testkit::ScratchDir dir;
};

TEST_P(AtlasviewStartup, EndsWithItsCodeAndSaysWhy) {
  const Refusal& r = GetParam();
  const std::string where = Prepare("run", r.parameters, r.bezel, r.maps);
  auto atlas = Start(where);
  // The operating system keeps the low byte of the code.
  EXPECT_EQ(atlas->Wait(kTimeout).value_or(-1), r.exitCode & 0xFF);
  const std::string log = testkit::ReadFile(where + "/Maps.log");
  EXPECT_NE(log.find(r.logged), std::string::npos) << log;
  EXPECT_NE(log.find("ExitCode: " + std::to_string(r.exitCode)), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, AtlasviewStartup,
    ::testing::Values(Refusal{"BadRotation", "rot sideways\n", true, false, 50, "Invalid rot parameter: sideways"},
                      Refusal{"UnknownKey", "zoom 3\n", true, false, 50, "Unknown symbol in paramter file: zoom"},
                      Refusal{"NoBezel", "", false, true, 193, "BEZEL LOAD IMAGE FAILED"},
                      Refusal{"NoCharts", "", true, false, 194, "No Maps loaded"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AtlasviewStartup, ASecondCopyEndsAtOnce) {
  // The first copy goes on to its node link: loopback of a namespace of the test's own.
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  // The first copy has charts, so it runs on rather than ending for want of them.
  const std::string first = Prepare("first", "", true, true);
  const std::string second = Prepare("second", "", true, false);
  auto running = Start(first);
  ASSERT_TRUE(WaitUntil(
      [&] { return testkit::ReadFile(first + "/Maps.log").find("ATLASVIEW Ver.") != std::string::npos; }, kTimeout));
  auto again = Start(second);
  EXPECT_EQ(again->Wait(kTimeout).value_or(-1), 777 & 0xFF);
  EXPECT_NE(testkit::ReadFile(second + "/Maps.log").find("ExitCode: 777"), std::string::npos);
  EXPECT_FALSE(running->Wait(std::chrono::milliseconds(0))) << "the first copy runs on";
}

// Packages that are no packages at all, beside the good ones: zeros, a web server's error
// page saved under the name, and 300 MB of nothing. Each is named in the log and left out,
// and the program goes on to its charts.
TEST_F(AtlasviewStartup, JunkPackagesBesideGoodOnesAreSkipped) {
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  const std::string where = Prepare("junk", "", true, true);
  const std::string zeros = where + "/Charts/M00/00Zeros.mpak", page = where + "/Charts/M05/05Page.mpak",
                    huge = where + "/Charts/M10/10Huge.mpak";
  testkit::WriteFile(zeros, std::string(65536, '\0'));
  testkit::WriteFile(page,
                     "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>\n"
                     "<body><h1>Bad Gateway</h1><p>The proxy server received an invalid response.</p></body>"
                     "</html>\n");
  // The symbol art too, so that the program goes on past its catalogue.
  for (const auto& art : fs::directory_iterator(CHART_ART_DIR))
    fs::copy_file(art.path(), fs::path(where) / "Charts" / art.path().filename(), fs::copy_options::skip_existing);
  testkit::WriteFile(huge, "");
  ASSERT_EQ(truncate(huge.c_str(), 300L << 20), 0);  // a hole: no disk taken
  auto atlas = Start(where);
  ASSERT_TRUE(WaitUntil(
      [&] { return testkit::ReadFile(where + "/Maps.log").find("Chart list initialized") != std::string::npos; },
      kTimeout))
      << testkit::ReadFile(where + "/Maps.log");
  const std::string log = testkit::ReadFile(where + "/Maps.log");
  for (const std::string& junk : {zeros, page, huge})
    EXPECT_NE(log.find("ReadPackage() - Refused " + junk + ": version not 1"), std::string::npos) << junk << log;
  EXPECT_EQ(log.find("ExitCode"), std::string::npos) << log;
  const std::string catalogue = testkit::ReadFile(where + "/Charts/Catalog.txt");
  EXPECT_NE(catalogue.find("00KCOS"), std::string::npos);
  EXPECT_EQ(catalogue.find("Zeros"), std::string::npos);
  EXPECT_FALSE(atlas->Wait(std::chrono::milliseconds(0))) << "it runs on";
}

}  // namespace
