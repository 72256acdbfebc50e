#include "sound/children.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/log.h"
#include "platform/audio/audio.h"
#include "platform/process/process.h"
#include "testkit/testkit.h"
#include "tools/soundgen/soundgen.h"

namespace sound {
namespace {

using namespace std::chrono_literals;

// The longest any wait for a child, a player or a message may last before the test goes on and
// fails.
constexpr auto Patience = 30s;

// Gone, or at least not a zombie nobody collected.
bool NoZombie(pid_t pid) {
  // An empty read means the process is gone and its entry has been collected.
  const std::string stat = testkit::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  // The state letter follows the last ')' and one blank, because the command name in parentheses
  // may itself hold ')' or blanks: in "123 (sh) Z", close is 7 and stat[9] is 'Z'.
  const auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

// How the child ended, as ReapChildren reports it: its exit code, 128 + the signal that
// killed it, or -1 when it has not ended in time. Collected, it leaves no zombie.
int EndOf(pid_t pid) {
  std::optional<int> status;
  testkit::WaitUntil(
      [&] {
        // ReapChildren may also report other children ending; those entries are dropped here.
        for (const Ended& e : ReapChildren())
          if (e.Pid == pid) status = e.Status;
        return status.has_value();
      },
      Patience);
  if (!status) return -1;
  EXPECT_TRUE(NoZombie(pid));
  // Decoded the way ReapChildren's callers read it: a SIGKILL (9) gives 137, which is what the
  // signal test expects.
  if (WIFEXITED(*status)) return WEXITSTATUS(*status);
  return WIFSIGNALED(*status) ? 128 + WTERMSIG(*status) : -1;
}

// A short, entirely silent PCM wave, enough for the child to play and then report.
std::string Wav() { return soundgen::PcmWav(std::vector<int16_t>(220, 0)); }

// The child opens its log in its working directory, the scratch folder.
std::string LogText(const testkit::ScratchDir& dir) { return testkit::ReadFile(dir / "Chimebox.log"); }

pid_t Launch(const testkit::ScratchDir& dir, const std::string& file, int task) {
  // Launches the test program with the scratch folder as its working directory.
  return LaunchChild(CHIMEBOX_TEST_CHILD, dir.path(), file, task);
}

// A stand-in player: lists its pid and arguments (renamed into place), then plays "forever"
// as the same process, or ends at once.
std::string WritePlayer(const testkit::ScratchDir& dir, bool endsAtOnce) {
  // printf writes the pid ($$) and then each argument on a line of its own; writing args.tmp first
  // and renaming it means WaitForPlayer never reads a half-written list.
  const std::string path = dir / "player.sh";
  testkit::WriteFile(path, "#!/bin/sh\nprintf '%s\\n' \"$$\" \"$@\" > '" + (dir / "args.tmp") + "' && mv '" +
                               (dir / "args.tmp") + "' '" + (dir / "args.txt") + "'\n" +
                               (endsAtOnce ? "exit 0\n" : "exec sleep 1000\n"));
  // Without the execute bit the child could not start the script as its player.
  chmod(path.c_str(), 0755);
  return path;
}

// The player's pid and arguments once it has listed them.
std::vector<std::string> WaitForPlayer(const testkit::ScratchDir& dir) {
  testkit::WaitUntil([&] { return testkit::FileExists(dir / "args.txt"); }, Patience);
  return testkit::ReadLines(dir / "args.txt");
}

void SendTo(const std::string& path, std::string_view text) {
  // One datagram per call, sent from a fresh unbound socket.
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // address is zeroed and the copy stops one byte short of the end, so sun_path always ends in a
  // NUL.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address),
            static_cast<ssize_t>(text.size()));
  close(fd);
}

TEST(SoundChildren, DoneMessagesAndTaskNumbersAreReadStrictly) {
  struct Case {
    std::string_view text;
    std::optional<int> task;
  };
  // A task is accepted only from "done " followed by one to five decimal digits and nothing more:
  // leading zeros are fine ("00042" gives 42), while signs, extra blanks, a newline, a case change
  // or a trailing NUL are refused.
  const Case cases[] = {
      {"done 0", 0},
      {"done 99999", 99999},
      {"done 00042", 42},
      {"done 100000", std::nullopt},
      {"done ", std::nullopt},
      {"done -1", std::nullopt},
      {"done +1", std::nullopt},
      {"done 5 ", std::nullopt},
      {"done 5\n", std::nullopt},
      {"Done 5", std::nullopt},
      {"done  5", std::nullopt},
      {"", std::nullopt},
      {"done 5x", std::nullopt},
      {std::string_view("done 5\0", 7), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDoneMessage(c.text), c.task) << c.text;
  EXPECT_EQ(ParseTaskNumber("17"), 17);
  // The same rule holds without the prefix: six digits are refused.
  EXPECT_EQ(ParseTaskNumber("123456"), std::nullopt);
  EXPECT_EQ(ParseTaskNumber(""), std::nullopt);
}

TEST(SoundChildren, CommandLineTurnsBlanksIntoQuestionMarks) {
  EXPECT_EQ(ChildCommandLine("ding.wav", 7), "ding.wav 7");
  EXPECT_EQ(ChildCommandLine("my sound ?1.wav", 12), "my?sound??1.wav 12");
}

TEST(SoundChildren, MasterSocketIsPrivateTakesOnlyDoneAndIsRemoved) {
  testkit::ScratchDir dir;
  common::OpenLog("Chimebox.log");
  std::string path;
  {
    auto master = MasterSocket::Open();
    ASSERT_TRUE(master);
    path = master->Path();
    EXPECT_NE(path.find(std::getenv("QEL_SYNC_PREFIX")), std::string::npos) << path;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Only the owner may send to the master.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    master->ExportPath();
    // ExportPath places the path where a child started afterwards finds it.
    EXPECT_EQ(std::string(std::getenv(ChildSocketVariable)), path);

    // With nothing queued, a zero wait gives an empty list at once.
    EXPECT_TRUE(master->ReceiveDone(0).empty());
    // Only the valid messages count; "hello", the six-digit task and the overlong one sent next
    // are dropped and logged.
    for (std::string_view text : {"done 4", "hello", "done 100000", "done 77"}) SendTo(path, text);
    SendTo(path, "done 1" + std::string(200, '0'));
    SendTo(path, "done 9");
    std::vector<int> tasks;
    testkit::WaitUntil(
        [&] {
          for (int t : master->ReceiveDone(100)) tasks.push_back(t);
          return tasks.size() >= 3;
        },
        Patience);
    // The valid tasks come back in the order they were sent.
    EXPECT_EQ(tasks, (std::vector<int>{4, 77, 9}));
    EXPECT_NE(LogText(dir).find("dropped"), std::string::npos);

    auto second = MasterSocket::Open();
    ASSERT_TRUE(second);
    // Each Open makes a socket of its own, so two masters never share a path.
    EXPECT_NE(second->Path(), path);
  }
  // Destroying the MasterSocket removes its file.
  EXPECT_FALSE(testkit::FileExists(path));
}

// The file passes whole, blanks and question marks included, and the child reports back.
TEST(SoundChildren, WaveChildPlaysTheExactFileAndReportsDone) {
  struct Case {
    std::string file;
    int task;
  };
  // Covers a name with a blank and a '?' and the highest task number.
  const Case cases[] = {{"ding.wav", 3}, {"my sound ?1.wav", 99999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testkit::ScratchDir dir;
    // The launch lines are written to the master's log, kept apart from the child's Chimebox.log.
    common::OpenLog("Master.log");
    testkit::WriteFile(dir / c.file, Wav());
    setenv(platform::audio::RecordVariable, (dir / "played.txt").c_str(), 1);
    // Unset, the child's sound folder is its working directory, which is where the wave was
    // written.
    unsetenv("CHIMEBOX_TEST_SOUNDS");
    auto master = MasterSocket::Open();
    ASSERT_TRUE(master);
    master->ExportPath();

    const pid_t pid = Launch(dir, c.file, c.task);
    ASSERT_GT(pid, 0);
    std::vector<int> done;
    testkit::WaitUntil(
        [&] {
          done = master->ReceiveDone(100);
          return !done.empty();
        },
        Patience);
    EXPECT_EQ(done, std::vector<int>{c.task});

    EXPECT_EQ(EndOf(pid), 0);

    const auto played = testkit::ReadLines(dir / "played.txt");
    ASSERT_EQ(played.size(), 1u);
    const std::string expected = " " + (dir / c.file);
    // The record file gets one line per play, and it ends with the full path, so the name reached
    // the audio layer unchanged.
    EXPECT_TRUE(played[0].ends_with(expected)) << played[0];

    const std::string master_log = testkit::ReadFile(dir / "Master.log");
    EXPECT_NE(master_log.find("CmdLine: " + ChildCommandLine(c.file, c.task) + "\n"), std::string::npos);
    EXPECT_NE(master_log.find("Path: " CHIMEBOX_TEST_CHILD "  info: " + ChildCommandLine(c.file, c.task) + "\n"),
              std::string::npos);
    const auto lines = testkit::ReadLines(dir / "Chimebox.log");
    ASSERT_FALSE(lines.empty());
    // The child continues the log instead of starting it fresh.
    EXPECT_EQ(lines[0], "**Logging continued.**");
    const std::string log = LogText(dir);
    for (const std::string& want :
         {"CMDLINE: " + ChildCommandLine(c.file, c.task) + "\n", "RCV SFNAME: " + c.file + "\n",
          "RCV TSK NUM: " + std::to_string(c.task) + "\n", std::string("Sound finished\n")})
      EXPECT_NE(log.find(want), std::string::npos) << want << log;
    EXPECT_EQ(log.find("Sound failed to play"), std::string::npos);
  }
}

TEST(SoundChildren, WaveChildWithoutMasterEndsQuietly) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named);
    testkit::ScratchDir dir;
    testkit::WriteFile(dir / "ding.wav", Wav());
    setenv(platform::audio::RecordVariable, (dir / "played.txt").c_str(), 1);
    // Named: a socket path nobody listens at, as a master that crashed would leave.
    if (named)
      setenv(ChildSocketVariable, (dir / "gone.sock").c_str(), 1);
    else
      unsetenv(ChildSocketVariable);
    const pid_t pid = Launch(dir, "ding.wav", 5);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(EndOf(pid), 0);
    // The child logs that it found no master, ends with 0 and plays nothing.
    EXPECT_NE(LogText(dir).find("FindWindow() failed\n"), std::string::npos);
    EXPECT_TRUE(testkit::ReadFile(dir / "played.txt").empty());
  }
}

TEST(SoundChildren, StoppingAPlayingMp3EndsTheChildAndThePlayer) {
  // A playlist goes to the player just as an MP3 does.
  for (std::string file : {"tune one.mp3", "list ?.m3u"}) {
    SCOPED_TRACE(file);
    testkit::ScratchDir dir;
    const std::string player = WritePlayer(dir, false);
    setenv("CHIMEBOX_TEST_PLAYER", player.c_str(), 1);
    setenv("CHIMEBOX_TEST_SOUNDS", (dir / "sounds").c_str(), 1);
    const pid_t pid = Launch(dir, file, 8);
    ASSERT_GT(pid, 0);
    const auto args = WaitForPlayer(dir);
    ASSERT_EQ(args.size(), 2u);
    const pid_t playerPid = std::stoi(args[0]);
    // The player receives sound folder, '/', and the file as a single argument, blank included.
    EXPECT_EQ(args[1], dir / "sounds" + "/" + file);
    EXPECT_NE(LogText(dir).find("->\"" + player + "\" \"" + (dir / "sounds") + "/" + file + "\"<-\n"),
              std::string::npos);

    // StopChild succeeds while the child runs; the child stops its player and still exits with 0.
    EXPECT_TRUE(StopChild(pid));
    EXPECT_EQ(EndOf(pid), 0);
    EXPECT_NE(LogText(dir).find("Terminating m3u/mp3 process\n"), std::string::npos);
    // The child collected its player before it ended.
    EXPECT_FALSE(testkit::FileExists("/proc/" + std::to_string(playerPid) + "/stat"));
    // Once the child has been collected, there is nothing left to stop.
    EXPECT_FALSE(StopChild(pid));
  }
}

TEST(SoundChildren, PlayerThatEndsByItselfEndsTheChild) {
  testkit::ScratchDir dir;
  setenv("CHIMEBOX_TEST_PLAYER", WritePlayer(dir, true).c_str(), 1);
  const pid_t pid = Launch(dir, "short.mp3", 9);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(EndOf(pid), 0);
  // That line appears only when the child has to end a player that is still playing.
  EXPECT_EQ(LogText(dir).find("Terminating m3u/mp3 process"), std::string::npos);
}

TEST(SoundChildren, ChildKilledBySignalIsReapedWithoutZombie) {
  testkit::ScratchDir dir;
  setenv("CHIMEBOX_TEST_PLAYER", WritePlayer(dir, false).c_str(), 1);
  const pid_t pid = Launch(dir, "tune.mp3", 10);
  ASSERT_GT(pid, 0);
  const auto args = WaitForPlayer(dir);
  ASSERT_FALSE(args.empty());
  // Killed at once, the child gets no chance to stop its player.
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  EXPECT_EQ(EndOf(pid), 128 + SIGKILL);
  kill(std::stoi(args[0]), SIGKILL);  // the orphaned player: only the child could end it
  // The player was never a child of the test process, so killing it leaves nothing more to
  // collect.
  EXPECT_TRUE(ReapChildren().empty());
}

TEST(SoundChildren, Mp3WithoutPlayerEndsWithCodeThree) {
  testkit::ScratchDir dir;
  unsetenv("CHIMEBOX_TEST_PLAYER");
  const pid_t pid = Launch(dir, "tune.mp3", 11);
  ASSERT_GT(pid, 0);
  // An MP3 with no player configured ends the child with its own exit code.
  EXPECT_EQ(EndOf(pid), ExitNoPlayer);
  EXPECT_NE(LogText(dir).find("Path to the mp3 player (sndplayer) not set in configuration file"), std::string::npos);
}

TEST(SoundChildren, BadArgumentsAndUnknownKindsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  // Every bad-argument case is refused before the task number is logged; the unknown kind is
  // refused only after the arguments have been accepted.
  const Case cases[] = {
      {{"chimebox", "ding.wav", "abc"}, ExitBadArguments},
      {{"chimebox", "ding.wav", "100000"}, ExitBadArguments},
      {{"chimebox", "ding.wav", "-1"}, ExitBadArguments},
      {{"chimebox", "", "5"}, ExitBadArguments},
      {{"chimebox", std::string(MaxField + 1, 'a') + ".wav", "5"}, ExitBadArguments},
      {{"chimebox", "ding.wav"}, ExitBadArguments},
      {{"chimebox", "notes.txt", "5"}, ExitUnknownType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    testkit::ScratchDir dir;
    unsetenv(ChildSocketVariable);
    // Spawned directly rather than through LaunchChild so that malformed argument lists can be
    // passed.
    const pid_t pid = platform::process::Spawn(CHIMEBOX_TEST_CHILD, c.args, dir.path());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(EndOf(pid), c.code);
    const std::string log = LogText(dir);
    if (c.code == ExitBadArguments)
      EXPECT_EQ(log.find("RCV TSK NUM"), std::string::npos) << log;
    else
      EXPECT_NE(log.find("Can't recognize file type: notes.txt\n"), std::string::npos) << log;
  }
}

TEST(SoundChildren, FailedLaunchIsLoggedAndGivesNoPid) {
  testkit::ScratchDir dir;
  common::OpenLog("Master.log");
  EXPECT_EQ(LaunchChild(dir / "missing-program", dir.path(), "ding.wav", 1), -1);
  // A task above MaxTaskNumber is refused before any process starts.
  EXPECT_EQ(LaunchChild(CHIMEBOX_TEST_CHILD, dir.path(), "ding.wav", MaxTaskNumber + 1), -1);
  const std::string log = testkit::ReadFile(dir / "Master.log");
  EXPECT_NE(log.find("Launch of " + (dir / "missing-program") + " failed"), std::string::npos) << log;
  // Neither failed launch left a process behind to collect.
  EXPECT_TRUE(ReapChildren().empty());
}

}  // namespace
}  // namespace sound
