// The `mzt` program itself, run as a user runs it, against the simulated
// device on a pty and the local update server on loopback.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/BuildConfig.h"
#include "common/UpdateServerSetting.h"
#include "updserver/UpdateServer.h"
#include "dbgen/SyntheticDatabase.h"
#include "devsim/SimulatedDevice.h"
#include "platform/CopyDataChannel.h"
#include "reliability/MztChild.h"
#include "support/ChildProgram.h"
#include "support/ParamName.h"
#include "support/TempFolder.h"

namespace mzt {
namespace {

namespace fs = std::filesystem;

using Outcome = test::ChildRun;

// Ctrl-C (or `signal`) as each marker shows, each after the one before.
std::function<void(const std::string&, pid_t)> InterruptAt(std::vector<std::string> markers,
                                                           int signal = SIGINT) {
  size_t next = 0;
  size_t from = 0;
  return [markers = std::move(markers), signal, next, from](const std::string& output, pid_t pid) mutable {
    if (next >= markers.size()) return;
    size_t found = output.find(markers[next], from);
    if (found == std::string::npos) return;
    from = found + markers[next].size();
    ++next;
    kill(pid, signal);
  };
}

class CliTest : public test::MztChildTest {
 protected:
  std::string Port() const { return (folder_ / "port").string(); }
  bool Has(const Outcome& run, const std::string& text) const {
    return run.output.find(text) != std::string::npos;
  }
};

// One run of `mzt`: its arguments ("PORT", "SERVER" filled in; "@x" is x in the
// test folder), its input, the device's and the server's faults; its exit
// status, what it says, and the device and files afterwards.
struct CliRow {
  std::string name;
  std::vector<std::string> args;
  bool window = false;  // runs the window's program, mzt-utility, instead (no DISPLAY either way)
  test::ChildOptions how{};
  std::vector<std::string> environment{};  // "=@x" is x in the test folder; LOCPATH=TAIWAN has zh_TW.UTF-8
  std::string settings{};                  // the settings file's text, when there is one
  std::optional<devsim::Fault> fault{};
  std::optional<updserver::Page> page{};  // the server's page that misbehaves
  updserver::PageFault serverFault{};
  bool poiFileBlocked = false;  // "POI.csv" cannot be written
  bool portHeld = false;        // another program has the port open and locked
  bool asNobody = false;        // run as a user who may not open the pty
  bool secondDetector = false;  // another detector, ttyACM1, in the sysfs tree
  std::vector<uint16_t> unplaced{};  // device files listed unfinished, at location 0
  bool offerInstalled = false;       // the server offers the device's own version
  int status = 0;
  std::vector<std::string> says{};
  std::vector<std::string> neverSays{};
  std::optional<std::string> output{};          // all of it
  std::optional<std::string> standardOutput{};  // when kept apart
  int versionAfter = 3;                         // the device's database number
  size_t poisAfter = 3;
  std::optional<int> csvLines{};         // lines of POI.csv afterwards, -1: no such file
  std::optional<bool> namesPoiCsv{};
  std::optional<size_t> serverRequests{};
  bool deviceUntouched = false;
  std::vector<std::string> made{};       // files in the test folder afterwards
  // The user's own files, kept byte for byte: databases, and other files.
  std::vector<std::string> databases{};
  std::vector<std::string> kept{};
  std::vector<std::string> absent{};     // none of these afterwards
  bool diskFull = false;    // files of more than 4 KiB cannot be written
  bool leftovers = false;   // temporary files and work folders of a killed and of a running writer in D/
  // "shared": a data and settings folder anyone may write, its POI.csv and
  // download linked to the user's "victim" and its settings naming a port.
  bool planted = false;
  size_t poiCsvFilled = 0;  // POI.csv holds this many bytes of earlier lines, kept byte for byte
};

class CliRunTest : public CliTest, public ::testing::WithParamInterface<CliRow> {};

TEST_P(CliRunTest, ExitStatusTextAndTheDeviceAfterwards) {
  const CliRow& row = GetParam();
  test::ChildOptions how = row.how;
  ASSERT_TRUE(dbgen::SyntheticDatabase(kNewer).WriteTo(folder_ / "mine.bin"));
  ASSERT_TRUE(dbgen::SyntheticDatabase({2024, 6, 1, 2, 4, 4, 100, 3}).WriteTo(folder_ / "old.bin"));
  test::WriteFileBytes(folder_ / "bad.bin", std::string(100, 'x'));
  fs::create_directories(folder_ / "empty" / "class" / "tty");
  // The udev rule in a folder udev reads, and in one it does not.
  for (const char* rules : {"udev-read/usr/lib/udev/rules.d", "udev-elsewhere/usr/local/lib/udev/rules.d"}) {
    fs::create_directories(folder_ / rules);
    test::WriteFileBytes(folder_ / rules / "60-mzt-utility.rules", "KERNEL==\"ttyACM[0-9]*\", MODE=\"0666\"\n");
  }
  if (row.secondDetector) {
    fs::path usb = folder_ / "sys" / "devices" / "usb1";
    fs::copy(usb / "1-1", usb / "1-2", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::rename(usb / "1-2" / "1-1:1.0" / "tty" / "ttyACM0", usb / "1-2" / "1-1:1.0" / "tty" / "ttyACM1");
    test::WriteFileBytes(usb / "1-2" / "serial", "MZT0000002\n");
    fs::create_symlink("../../devices/usb1/1-2/1-1:1.0/tty/ttyACM1", folder_ / "sys" / "class" / "tty" / "ttyACM1");
  }
  if (!row.unplaced.empty()) {
    RestartDevice([&](devsim::SimulatedDevice::Options& options) { options.unplacedIds = row.unplaced; });
  }
  if (row.offerInstalled) {
    fs::copy_file(folder_ / "installed" / "ULDB.bin", folder_ / "server" / "tw" / "DB.bin",
                  fs::copy_options::overwrite_existing);
  }
  int holder = -1;
  if (row.portHeld) {
    holder = open(Port().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  }
  if (row.asNobody) {
    // Nobody still reaches the folders; only the pty is refused.
    for (const fs::path& path : {folder_.Path(), folder_ / "home"}) fs::permissions(path, fs::perms::all);
    how.childSetup = [] {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
    };
  }
  if (row.fault) {
    ASSERT_TRUE(device_->AddFault(*row.fault));
  }
  if (row.page) server_->SetFault(*row.page, row.serverFault);
  fs::path csv = folder_ / "home" / "POI.csv";
  if (row.poiFileBlocked) fs::create_directories(csv);
  std::map<fs::path, std::string> before;
  if (row.poiCsvFilled > 0) {
    std::string lines;
    while (lines.size() < row.poiCsvFilled) lines += std::string(98, 'x') + "\r\n";
    test::WriteFileBytes(csv, lines);
    before[csv] = lines;
  }
  for (const auto& name : row.databases) {
    fs::create_directories((folder_ / name).parent_path());
    ASSERT_TRUE(dbgen::SyntheticDatabase(kNewer).WriteTo(folder_ / name));
    before[folder_ / name] = test::ReadFileBytes(folder_ / name);
  }
  for (const auto& name : row.kept) {
    test::WriteFileBytes(folder_ / name, "the user's own " + name);
    before[folder_ / name] = "the user's own " + name;
  }
  fs::path dead;
  if (row.leftovers) {
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    dead = folder_ / "D" / ("FF02.bin.part-" + std::to_string(child) + "-0a1b2c3d");
    fs::path running = folder_ / "D" / ("FF01.bin.part-" + std::to_string(getpid()) + "-0a1b2c3d");
    test::WriteFileBytes(dead, "half");
    test::WriteFileBytes(running, "being written");
    before[running] = "being written";
    for (pid_t writer : {child, getpid()}) {
      fs::path work = folder_ / "D" / ("work.run-" + std::to_string(writer) + "-0a1b2c3d");
      fs::create_directories(work);
      test::WriteFileBytes(work / "FF00.bin", "being written");
      if (writer != child) before[work / "FF00.bin"] = "being written";
    }
  }
  if (row.planted) {
    fs::path shared = folder_ / "shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all);
    for (const char* name : {"POI.csv", "ULDB.bin.download"}) fs::create_symlink(folder_ / "victim", shared / name);
    test::WriteFileBytes(shared / "MZTConfig.ini", "[Comm. Port]\nPortNumber=" + Port() + "\n");
  }
  if (row.diskFull) {
    how.childSetup = [] {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
    };
  }
  std::vector<std::string> args;
  for (std::string arg : row.args) {
    if (arg.starts_with("@")) arg = (folder_ / arg.substr(1)).string();
    for (const auto& [name, value] : {std::pair{"PORT", Port()}, std::pair{"SERVER", server_->BaseUrl()}})
      if (size_t at = arg.find(name); at != std::string::npos) arg.replace(at, strlen(name), value);
    args.push_back(arg);
  }
  std::vector<std::string> environment = row.environment;
  for (auto& setting : environment) {
    if (size_t at = setting.find("=@"); at != std::string::npos)
      setting = setting.substr(0, at + 1) + (folder_ / setting.substr(at + 2)).string();
    if (size_t at = setting.find("=SERVER"); at != std::string::npos)
      setting.replace(at + 1, strlen("SERVER"), server_->BaseUrl());
    if (setting == "LOCPATH=TAIWAN") {
      ASSERT_FALSE(test::TaiwanLocaleFolder().empty()) << "localedef failed (is the locales package installed?)";
      setting = "LOCPATH=" + test::TaiwanLocaleFolder();
    }
  }
  if (!row.settings.empty()) test::WriteFileBytes(folder_ / "home" / "MZTConfig.ini", row.settings);
  if (row.window && std::strlen(MZT_UTILITY_PROGRAM) == 0) GTEST_SKIP() << "mzt-utility is not built";
  if (row.window) args.insert(args.begin(), MZT_UTILITY_PROGRAM);
  Outcome run = row.window ? test::RunChild(args, Environment(environment), how) : Mzt(args, how, environment);
  if (holder >= 0) close(holder);
  EXPECT_EQ(run.status, row.status) << run.output;
  for (const auto& text : row.says) EXPECT_TRUE(Has(run, text)) << text << "\n" << run.output;
  for (const auto& text : row.neverSays) EXPECT_FALSE(Has(run, text)) << text << "\n" << run.output;
  if (row.output) {
    EXPECT_EQ(run.output, *row.output);
  }
  if (row.standardOutput) {
    EXPECT_EQ(run.standardOutput, *row.standardOutput);
  }
  if (row.versionAfter >= 0) {
    EXPECT_EQ(device_->Version().number, row.versionAfter);
  }
  EXPECT_EQ(device_->PoiCount(), row.poisAfter);
  if (row.csvLines) {
    if (*row.csvLines < 0) {
      EXPECT_FALSE(fs::is_regular_file(csv));
    } else {
      std::string content = test::ReadFileBytes(csv);
      EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), *row.csvLines) << content;
    }
  }
  if (row.namesPoiCsv) {
    EXPECT_EQ(Has(run, "POI.csv"), *row.namesPoiCsv) << run.output;
  }
  if (row.serverRequests) {
    EXPECT_EQ(server_->Requests().size(), *row.serverRequests);
  }
  if (row.deviceUntouched) {
    EXPECT_TRUE(device_->ReceivedSentences().empty());
  }
  for (const auto& name : row.made) EXPECT_TRUE(fs::exists(folder_ / name)) << name;
  EXPECT_TRUE(fs::exists(folder_ / "mine.bin"));
  for (const auto& [path, bytes] : before) {
    ASSERT_TRUE(fs::is_regular_file(path)) << path << "\n" << run.output;
    EXPECT_TRUE(test::ReadFileBytes(path) == bytes) << path;
  }
  for (const auto& name : row.absent) EXPECT_FALSE(fs::exists(folder_ / name)) << name;
  ExpectCleanDataFolder(false);  // no download, work folder or temporary file of the run
  if (row.leftovers) {
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(dead.parent_path() / ("work.run-" + dead.filename().string().substr(14))));
  }
}

const std::vector<std::string> kUpdate{"update", "--port", "PORT", "--server", "SERVER"};
const std::vector<std::string> kUpdateYes{"update", "--yes", "--port", "PORT", "--server", "SERVER"};
const std::vector<std::string> kClearPoi{"clear-poi", "--port", "PORT"};
const std::vector<std::string> kExportPoi{"export-poi", "--port", "PORT"};
const devsim::Fault kCountRefused{.effect = devsim::Fault::Effect::kPoiCount, .times = 0};
const devsim::Fault kRefusedFrames{.effect = devsim::Fault::Effect::kFrameStatus2,
                                   .trigger = devsim::Fault::Trigger::kFrame, .fileId = 0xFF00,
                                   .nth = 1, .times = 2};
const std::string kIncompleteQuestion = "Incomplete POI backup: the device's POI count could not be read";
using updserver::Page;

INSTANTIATE_TEST_SUITE_P(
    Runs, CliRunTest,
    ::testing::Values(
        CliRow{.name = "Version", .args = {"--version"}, .says = {"MZT Utility Online  "},
               .deviceUntouched = true},
        // The window's program answers these before it looks for a display.
        CliRow{.name = "WindowVersionWithoutDisplay", .args = {"--version"}, .window = true,
               .says = {"MZT Utility Online  "}, .deviceUntouched = true},
        CliRow{.name = "WindowHelpWithoutDisplay", .args = {"--help"}, .window = true,
               .says = {"Usage: mzt-utility [--help] [--version]\n", "\n  --version "}, .deviceUntouched = true},
        CliRow{.name = "Ports", .args = {"ports"},
               .output = "/dev/ttyACM0\tMZT0000001\tAT32UC3A3 CDC Speed Camera Detector\n"},
        CliRow{.name = "PortsAsJson", .args = {"ports", "--json"},
               .output = "[\n  {\"port\": \"/dev/ttyACM0\", \"serialNumber\": \"MZT0000001\", "
                         "\"product\": \"AT32UC3A3 CDC Speed Camera Detector\"}\n]\n"},
        CliRow{.name = "SeveralDetectorsShowTheirIdentity", .args = {"query"}, .secondDetector = true,
               .status = 2,
               .says = {"several detectors found; choose one with --port:\n"
                        "  /dev/ttyACM0\tMZT0000001\tAT32UC3A3 CDC Speed Camera Detector\n"
                        "  /dev/ttyACM1\tMZT0000002\tAT32UC3A3 CDC Speed Camera Detector\n"},
               .deviceUntouched = true},
        // The listing's failure in this system's own words.
        CliRow{.name = "PortsWithoutSysfs", .args = {"ports"}, .environment = {"MZT_SYSFS_ROOT=@nosuch"}, .status = 2,
               .says = {"mzt: cannot list /", "/nosuch/class/tty: No such file or directory\n"}},
        // --serial picks the detector's port as `mzt ports` shows it (the fake tree's, which has no node).
        CliRow{.name = "SerialPicksTheDetector", .args = {"query", "--serial", "MZT0000002"}, .secondDetector = true,
               .status = 2, .says = {"open /dev/ttyACM1: No such file or directory"}},
        CliRow{.name = "UnknownSerial", .args = {"query", "--serial", "MZT9"}, .secondDetector = true, .status = 2,
               .says = {"mzt: no detector with USB serial number MZT9; the serial numbers present: MZT0000001, MZT0000002\n"},
               .deviceUntouched = true},
        CliRow{.name = "NoPorts", .args = {"ports", "--json"}, .environment = {"MZT_SYSFS_ROOT=@empty"},
               .output = "[]\n"},
        // Asking where the files would go makes no folder.
        CliRow{.name = "DataFolderAlone", .args = {"--data-dir"}, .environment = {"MZT_HOME=@fresh"},
               .says = {"data folder: /", "/fresh\nsettings file: /", "/fresh/MZTConfig.ini\n"},
               .deviceUntouched = true, .absent = {"fresh"}},
        // Without HOME the folders are still the user's own, never a shared place.
        CliRow{.name = "DataFolderWithoutHome", .args = {"--data-dir"}, .environment = {"MZT_HOME="},
               .says = {"data folder: " + std::string(getpwuid(geteuid())->pw_dir) + "/.local/share/mzt-utility\n"},
               .deviceUntouched = true},
        // A folder others may write in is refused: neither its links nor its settings are used.
        CliRow{.name = "PlantedSettingsAreNotRead", .args = {"query"},
               .environment = {"MZT_HOME=@shared"}, .status = 2, .deviceUntouched = true,
               .kept = {"victim"}, .planted = true},
        CliRow{.name = "PlantedDataFolderGivenIsRefused",
               .args = {"update", "--yes", "--data-dir", "@shared", "--port", "PORT", "--server", "SERVER"},
               .status = 7, .says = {"other users may write in it"}, .deviceUntouched = true,
               .kept = {"victim"}, .planted = true},
        CliRow{.name = "HelpListsEveryOption", .args = {"--help"},
               .says = {"\n  --out DIR ", "\n  -y, --yes ", "\n  -v, --verbose ", "\n  -h, --help ", "\n  --database DB "},
               .deviceUntouched = true},
        CliRow{.name = "OneCommandsHelp", .args = {"check", "--help"},
               .says = {"Usage: mzt check [--json] [--port PORT]", "10: the server has a newer database"},
               .deviceUntouched = true},
        CliRow{.name = "UnknownCommand", .args = {"flash"}, .status = 1,
               .output = "mzt: unknown command flash\nUsage: mzt COMMAND [OPTIONS]\n"
                         "Try 'mzt --help' for the commands and options.\n"},
        // The device's texts reach the terminal with their control characters escaped.
        CliRow{.name = "QueryOnStandardOutputOnly", .args = {"query", "--port=PORT"},
               .how = {.separateOutput = true},
               .fault = devsim::Fault{.effect = devsim::Fault::Effect::kReplaceReply, .command = 108,
                                      .argument = 1, .text = "$LOG108,1,1,1.4.0.7\x1b[2J\x1b[31m*6A\r\n"},
               .says = {"請稍候..."},
               .standardOutput = "Firmware version: 1.4.0.7\\u001b[2J\\u001b[31m\nDatabase version: 202501150003\n"
                                 "Database region: 台灣\n"},
        CliRow{.name = "QueryAsJson", .args = {"query", "--json", "--port=PORT"},
               .says = {"\"firmwareVersion\": \"1.4.0.7\", \"databaseVersion\": \"202501150003\", "
                        "\"databaseDate\": \"2025-01-15\", \"databaseNumber\": 3, \"databaseComplete\": true, "
                        "\"databaseState\": \"complete\", \"region\": \"tw\"}\n"}},
        CliRow{.name = "QueryIntoAFullDisk", .args = {"query", "--json", "--port=PORT"},
               .how = {.childSetup = [] { dup2(open("/dev/full", O_WRONLY), 1); }}, .status = 7,
               .says = {"mzt: the results could not be written to standard output: No space left on device"}},
        CliRow{.name = "CheckFindsANewerDatabase", .args = {"check", "--port", "PORT", "--server", "SERVER"},
               .how = {.separateOutput = true}, .status = 10,
               .standardOutput = "device: 202501150003\nserver: 20261130" "0012 (newer)\n", .serverRequests = 1},
        // An update cut short: the server's copy of the same version is
        // something to install.
        CliRow{.name = "CheckCountsAnInterruptedDatabaseAsNone",
               .args = {"check", "--port", "PORT", "--server", "SERVER"}, .how = {.separateOutput = true},
               .unplaced = {0xFF02}, .offerInstalled = true, .status = 10,
               .standardOutput = "device: Incomplete speed-camera database in the device\nserver: 20250115" "0003 (newer)\n"},
        CliRow{.name = "CheckFindsNothingNewer", .args = {"check", "--port", "PORT", "--server", "SERVER"},
               .page = Page::kVersionCheck, .serverFault = {.body = "2"}, .says = {"server: nothing newer"},
               .serverRequests = 1},
        CliRow{.name = "CheckAsJson", .args = {"check", "--json", "--port", "PORT", "--server", "SERVER"},
               .status = 10,
               .says = {"/port\", \"databaseVersion\": \"202501150003\", \"databaseState\": \"complete\", "
                        "\"serverVersion\": \"202611300012\", \"newer\": true}\n"}},
        // The server: --server, else MZT_UPDATE_SERVER, else the settings file's, else the build's.
        CliRow{.name = "CheckWithTheEnvironmentsServerOverTheFile", .args = {"check", "--port", "PORT"},
               .environment = {"MZT_UPDATE_SERVER=SERVER"}, .settings = "[Update]\nServer=http://127.0.0.1:1/\n",
               .status = 10, .serverRequests = 1},
        CliRow{.name = "BadServerSettingCheckedFirst", .args = {"update", "--port", "PORT"},
               .environment = {"MZT_UPDATE_SERVER=updates.example.com"}, .status = 1,
               .says = {"mzt: MZT_UPDATE_SERVER=updates.example.com is not an http:// or https:// address with a host\n"},
               .deviceUntouched = true},
        CliRow{.name = "CheckWithADeadServer", .args = {"check", "--port", "PORT", "--server", "http://127.0.0.1:1/"},
               .status = 3, .says = {"mzt: the version check (http://127.0.0.1:1/CheckDBVersion_NEW.aspx"}},
        // The same failure in either language: the page's own words as they are, the
        // program's and the system's in the user's language, one error prefix.
        CliRow{.name = "UnreachableDevice", .args = {"query", "--port", "/dev/no-such-port"}, .status = 2,
               .says = {"mzt: 無法連結裝置，請重試\nopen /dev/no-such-port: No such file or directory\n"}},
        CliRow{.name = "UnreachableDeviceInTaiwanese", .args = {"query", "--port", "/dev/no-such-port"},
               .environment = {"LANG=zh_TW.UTF-8", "LOCPATH=TAIWAN"}, .status = 2,
               .says = {"mzt: 無法連結裝置，請重試\n開啟 /dev/no-such-port: 沒有此一檔案或目錄\n"}},
        CliRow{.name = "UpdateWithYesShowingEachRequest", .args = {"update", "--yes", "--verbose", "--port", "PORT", "--server", "SERVER"},
               .says = {"[MZT Utility] 請重新啟動裝置!!", "http: GET http://127.0.0.1:", "/DBDownload_NEW.aspx?SN=MZT0000001 via a direct connection\nhttp: status 200, ",
                        "/db/tw/DB.bin via a direct connection", "http: status 200, 11360 bytes, ",
                        "\n> $PQEL113,", "\n> [data frame, "},
               .versionAfter = 12, .csvLines = 4, .serverRequests = 4},
        // On a terminal the update says what replaces what and asks before
        // anything is written; without one it runs as it always did.
        CliRow{.name = "UpdateTypedNoWritesNothing", .args = kUpdate, .how = {.onTerminal = true, .typed = "n\n"},
               .environment = {"LANG=zh_TW.UTF-8", "LOCPATH=TAIWAN"}, .status = 5, .says = {"將以網站上的資料庫 202611300012 [台灣] 取代裝置內的 202501150003 [台灣]。",
                                     "更新前先將裝置內的 3 個POI存入 ", "POI.csv。", "請問是否更新? (y/n)"},
               .csvLines = -1, .serverRequests = 2},
        // A terminal that cannot redraw a line (TERM=dumb) gets the progress as lines.
        CliRow{.name = "UpdateTypedYes", .args = kUpdate, .how = {.onTerminal = true, .typed = "y\n"},
               .environment = {"TERM=dumb"}, .says = {"\nUpdate? (y/n)", "\r\n[###"},
               .neverSays = {"\x1b[", "\r["}, .versionAfter = 12, .csvLines = 4},
        // The disk fills up during the download: nothing of it stays.
        CliRow{.name = "DownloadIntoAFullDisk", .args = kUpdateYes, .status = 7, .says = {"File too large"},
               .csvLines = 4, .serverRequests = 3, .diskFull = true},
        CliRow{.name = "UpdateWithoutTerminalAsksNothing", .args = kUpdate, .versionAfter = 12, .csvLines = 4},
        // --quiet: nothing but errors, and errors still.
        CliRow{.name = "QuietUpdate", .args = {"update", "-q", "--yes", "--port", "PORT", "--server", "SERVER"},
               .output = "", .versionAfter = 12, .csvLines = 4},
        CliRow{.name = "NothingNewer", .args = kUpdate, .page = Page::kVersionCheck,
               .serverFault = {.body = "2"}, .says = {"網站無新的資料庫可供更新"}},
        // Only the whole database the check announced is installed.
        CliRow{.name = "CutDownloadIsNotInstalled", .args = kUpdate, .page = Page::kDownload,
               .serverFault = {.truncate = true, .unframed = true}, .status = 4,
               .says = {"mzt: 測速照相資料庫格式錯誤", "is not a whole database"}},
        CliRow{.name = "DownloadWithoutALengthShowsTheBytesReceived", .args = kUpdate, .page = Page::kDownload,
               .serverFault = {.chunked = true}, .says = {"\n11.1 KiB received"}, .versionAfter = 12, .csvLines = 4},
        CliRow{.name = "AnotherVersionIsNotInstalled", .args = kUpdate, .page = Page::kDownload,
               .serverFault = {.body = test::TestDatabaseBytes(2010, 1, 2, 1, 11360)}, .status = 3,
               .says = {"mzt: The downloaded database's version 201001020001 is not the version 202611300012 the site announced"}},
        CliRow{.name = "VersionCheckStatusQuietly", .args = {"update", "--quiet", "--port", "PORT", "--server", "SERVER"},
               .page = Page::kVersionCheck, .serverFault = {.status = 503}, .status = 3,
               .says = {"answered HTTP status 503"}},
        CliRow{.name = "ServerAddressCheckedFirst",
               .args = {"update", "--port", "PORT", "--server", "127.0.0.1:8086"}, .status = 1,
               .says = {"mzt: --server needs an http:// or https:// address"}, .deviceUntouched = true},
        CliRow{.name = "NobodyReplugsAnUnattendedRun", .args = kUpdateYes, .fault = kRefusedFrames,
               .status = 6, .says = {"mzt: DB 上傳失敗,請重試,請洽經銷商"}, .versionAfter = -1},
        // Folders whose names are not ASCII, for the file read and the files written.
        CliRow{.name = "UploadWithoutTheServer",
               .args = {"upload", "@資料 中文/新.bin", "--data-dir", "@工作 中文", "--port", "PORT", "--server", "SERVER"},
               .versionAfter = 12, .serverRequests = 0, .databases = {"資料 中文/新.bin"}},
        CliRow{.name = "UploadOfAnOlderDatabaseAsks", .args = {"upload", "@old.bin", "--port", "PORT"},
               .status = 5, .says = {"The database file's version 202406010002 is older than the device's 202501150003", "(y/n) n"}},
        // A file table that cannot be read is no empty device: the version it
        // reports stands, and the older database is still asked about.
        CliRow{.name = "UnreadFileTableStillGuardsTheVersion", .args = {"upload", "@old.bin", "--port", "PORT"},
               .fault = devsim::Fault{.effect = devsim::Fault::Effect::kDropReply, .command = 995, .times = 0},
               .status = 5, .says = {"the database version 202501150003 the device reports stands", "is older than the device's 202501150003"}},
        CliRow{.name = "UploadOfAnOlderDatabaseWithYes", .args = {"upload", "@old.bin", "--yes", "--port", "PORT"},
               .says = {"(y/n) y"}, .versionAfter = 2},
        CliRow{.name = "UploadOfAMissingFile", .args = {"upload", "@missing.bin", "--port", "PORT"},
               .status = 8, .says = {"missing.bin: No such file or directory"}},
        // What stands between the user and an update, each problem staged.
        CliRow{.name = "DoctorFindsNothingWrong", .args = {"doctor", "--port", "PORT", "--server", "SERVER"},
               .environment = {"http_proxy=http://user:secret@127.0.0.1:1/", "no_proxy=127.0.0.1"},
               .says = {"ok: proxy http://user:***@127.0.0.1:1, not for 127.0.0.1\n",": AT32UC3A3 CDC Speed Camera Detector, USB serial number MZT0000001\n  ok: the detector is there",
                        "ok: no other program holds it", "\nAn update could run.\n",
                        "(from --server)\n  warning: the address is this computer's own (loopback)"},
               .deviceUntouched = true},
        CliRow{.name = "DoctorAsJson", .args = {"doctor", "--json", "--port", "PORT", "--server", "SERVER"},
               .says = {"{\"updateCouldRun\": true, \"problems\": 0, \"sections\": [\n  {\"subject\": \"Port /",
                        "{\"kind\": \"ok\", \"text\": \"the detector is there\", \"fix\": \"\"}",
                        "{\"kind\": \"warning\", \"text\": \"the address is this computer's own (loopback)"},
               .deviceUntouched = true},
        CliRow{.name = "DoctorFindsNoDevice", .args = {"doctor"},
               .environment = {"MZT_SYSFS_ROOT=@empty", "MZT_UPDATE_SERVER=SERVER"}, .status = 11,
               .says = {"problem: no detector found\n    fix: plug the detector in", "/ (from MZT_UPDATE_SERVER)\n",
                        "An update cannot run: 1 problem."}},
        CliRow{.name = "DoctorFindsAMissingPortAndABadServerSetting", .args = {"doctor", "--port", "/dev/no-such-port"},
               .settings = "[Update]\nServer=updates.example.com\n", .status = 11,
               .says = {"problem: the port does not exist", "/home/MZTConfig.ini: [Update] Server=updates.example.com is not "
                        "an http:// or https:// address with a host\n    fix: give an http:// or https:// address there",
                        "An update cannot run: 2 problems."}},
        CliRow{.name = "DoctorFindsThePortHeld", .args = {"doctor", "--port", "PORT", "--server", "SERVER"},
               .page = Page::kVersionCheck, .serverFault = {.body = "4"}, .portHeld = true, .status = 11,
               .says = {"problem: another program holds it (mzt_cli_tests, process ", "ok: the server answers\n"}},
        CliRow{.name = "DoctorFindsThePortForbidden", .args = {"doctor", "--port", "PORT"},
               .environment = {"MZT_UDEV_ROOT=@udev-elsewhere"}, .asNobody = true, .status = 11,
               .says = {"Update server " + NormalizeServerUrl(kDefaultUpdateServerUrl) + " (the build's default)\n",
                        "problem: user nobody may not open it (crw-",
                        "the udev rule is not installed)\n    fix: install the udev rule 60-mzt-utility.rules (sudo cp " +
                            (fs::path(MZT_PROGRAM).parent_path() / "60-mzt-utility.rules").string() + " /etc/udev/rules.d/",
                        "udev rule: not installed\n"}},
        CliRow{.name = "DoctorCountsARuleWhereUdevReads", .args = {"doctor", "--port", "PORT"},
               .environment = {"MZT_UDEV_ROOT=@udev-read"}, .asNobody = true, .status = 11,
               .says = {"the udev rule is installed)\n    fix: unplug the detector and plug it in again (the rule /",
                        "/udev-read/usr/lib/udev/rules.d/60-mzt-utility.rules applies at plug-in)",
                        "udev rule: /"}},
        CliRow{.name = "DoctorFindsTheServerDead", .args = {"doctor", "--port", "PORT"},
               .settings = "[Update]\nServer=http://127.0.0.1:1\n", .status = 11,
               .says = {"ok: no other program holds it", "Update server http://127.0.0.1:1/ (from [Update] Server= in /",
                        "/home/MZTConfig.ini)\n", "problem: the server does not answer: "}},
        CliRow{.name = "SplitOfADatabase", .args = {"split", "@資料 中文/新.bin", "--out", "@分割 中文"},
               .made = {"分割 中文/FF00.bin", "分割 中文/FF01.bin", "分割 中文/FF02.bin"},
               .databases = {"資料 中文/新.bin"}},
        CliRow{.name = "SplitOfNoDatabase", .args = {"split", "@bad.bin"}, .status = 4,
               .says = {"/bad.bin: not a valid speed-camera database: no \"%CDB\" header\n"}},
        CliRow{.name = "SplitOfAMissingFile", .args = {"split", "@missing.bin"}, .status = 8},
        CliRow{.name = "SplitOfAFolder", .args = {"split", "@"}, .status = 8},
        CliRow{.name = "NoDesktopProgram", .args = {"send-copydata", "a.bin,1"}, .status = 9,
               .says = {"no desktop program is running"}},
        // Without a terminal and without --yes the answer is No.
        CliRow{.name = "ClearPoiWithoutTerminal", .args = kClearPoi, .status = 5},
        // Enter alone is No: nothing saved, nothing deleted.
        CliRow{.name = "ClearPoiEnterIsNo", .args = kClearPoi, .how = {.onTerminal = true, .typed = "\n"},
               .status = 5, .says = {"程式將刪除裝置內POI資料,請問是否刪除? (y/N)"}, .csvLines = -1},
        // A copy that misses POIs is asked about before they are gone.
        CliRow{.name = "ClearPoiAfterIncompleteBackupStops", .args = kClearPoi,
               .how = {.onTerminal = true, .typed = "y\n\x04"}, .fault = kCountRefused, .status = 5,
               .says = {kIncompleteQuestion, "The device's POIs cannot be restored once cleared. Clear them anyway? (y/N)"}},
        CliRow{.name = "ClearPoiEndOfInput", .args = kClearPoi, .how = {.onTerminal = true, .typed = "\x04"},
               .status = 5},
        // `mzt clear-poi 2> log`: the question would go where nobody reads it.
        CliRow{.name = "ClearPoiWithMessagesAway", .args = kClearPoi,
               .how = {.onTerminal = true, .typed = "y\n",
                       .childSetup = [] { dup2(open("/dev/null", O_WRONLY), 2); }},
               .status = 5},
        // `mzt clear-poi > log` still asks on the terminal.
        CliRow{.name = "ClearPoiTypedYes", .args = kClearPoi,
               .how = {.onTerminal = true, .typed = "y\n", .separateOutput = true},
               .says = {"請問是否刪除? (y/N)", "3 POIs saved to "}, .standardOutput = "", .poisAfter = 0,
               .csvLines = 4, .namesPoiCsv = true},
        CliRow{.name = "ClearPoiWithYes", .args = {"clear-poi", "--yes", "--port", "PORT"},
               .says = {"POI清除完成,請重新啟動裝置!"}, .poisAfter = 0},
        // The POI backup: what was saved of what the device holds, said honestly.
        CliRow{.name = "AllPoisSaved", .args = kExportPoi, .says = {"POIs: 3 of 3 saved to "},
               .csvLines = 4, .namesPoiCsv = true},
        CliRow{.name = "NoPois", .args = kExportPoi,
               .fault = devsim::Fault{.effect = devsim::Fault::Effect::kPoiCount, .value = 0},
               .says = {"No POIs in the device"}, .csvLines = -1, .namesPoiCsv = false},
        CliRow{.name = "PoiCountRefused", .args = kExportPoi, .fault = kCountRefused, .status = 2,
               .says = {"mzt: 0 POIs saved: the device did not tell how many POIs it holds"},
               .csvLines = -1, .namesPoiCsv = false},
        CliRow{.name = "OnePoiUnreadable", .args = kExportPoi,
               .fault = devsim::Fault{.effect = devsim::Fault::Effect::kDropReply, .command = 114, .argument = 1},
               .status = 2, .says = {"2 of 3 POIs saved to ", "1 could not be read from the device"},
               .csvLines = 3, .namesPoiCsv = true},
        CliRow{.name = "PoiFileUnwritable", .args = kExportPoi, .poiFileBlocked = true, .status = 7,
               .says = {"無法產生ＰＯＩ檔案", "0 of 3 POIs saved: the POI file could not be written (Is a directory)"},
               .csvLines = -1, .namesPoiCsv = false},
        // A data folder that cannot be made is named, with the reason.
        CliRow{.name = "PoiFolderUnmade", .args = {"export-poi", "--data-dir", "@mine.bin/D", "--port", "PORT"},
               .status = 7, .says = {"the POI file could not be written (creating the folder /",
                                    "/mine.bin: a file of that name is in the way)\n"},
               .csvLines = -1},
        // A full disk: every line is written whole or not at all.
        CliRow{.name = "PoiFileFull", .args = kExportPoi, .status = 7,
               .says = {"0 of 3 POIs saved: the POI file could not be written (File too large)"},
               .diskFull = true, .poiCsvFilled = 4000},
        CliRow{.name = "UpdateAfterIncompleteBackupStops", .args = kUpdate, .fault = kCountRefused,
               .status = 5, .says = {kIncompleteQuestion, "(y/n) n"}, .csvLines = -1, .namesPoiCsv = true},
        CliRow{.name = "UpdateWithYesGoesOn", .args = kUpdateYes, .fault = kCountRefused,
               .says = {kIncompleteQuestion, "(y/n) y"}, .versionAfter = 12, .csvLines = -1,
               .namesPoiCsv = true},
        // The user's own files survive every split and upload, whatever their names.
        CliRow{.name = "SplitOfFF00", .args = {"split", "@d/FF00.bin"}, .status = 7, .deviceUntouched = true,
               .databases = {"d/FF00.bin"}, .absent = {"d/FF01.bin", "d/FF02.bin"}},
        CliRow{.name = "SplitOfFF02", .args = {"split", "@d/FF02.bin"}, .status = 7, .deviceUntouched = true,
               .databases = {"d/FF02.bin"}, .absent = {"d/FF00.bin", "d/FF01.bin"}},
        // The records step fails: only the files this run wrote are removed.
        CliRow{.name = "FailedSplitRemovesOnlyItsOwnFiles", .args = {"split", "@d/db.bin"}, .status = 7,
               .deviceUntouched = true, .databases = {"d/db.bin"}, .kept = {"d/FF02.bin"},
               .absent = {"d/FF00.bin", "d/FF01.bin"}, .diskFull = true},
        CliRow{.name = "FailedSplitOutLeavesNoCopy", .args = {"split", "@d/db.bin", "--out", "@o"}, .status = 7,
               .deviceUntouched = true, .databases = {"d/db.bin"},
               .absent = {"o/.db.bin.split", "o/FF00.bin", "o/FF01.bin", "o/FF02.bin"}, .diskFull = true},
        // An update works in a folder of its own: the user's files of its work files' names stay.
        CliRow{.name = "UpdateBesideTheUsersFilesOfItsNames",
               .args = {"update", "--yes", "--data-dir", "@D", "--port", "PORT", "--server", "SERVER"},
               .versionAfter = 12, .databases = {"D/FF00.bin"},
               .kept = {"D/ULDB.bin", "D/ULDB.bin.download", "D/FF01.bin", "D/Index.bin"}},
        // Without MZT_HOME or --data-dir the work files are temporary: under the cache folder.
        CliRow{.name = "WorkFilesInTheCache", .args = kUpdateYes,
               .environment = {"MZT_HOME=", "XDG_DATA_HOME=@data", "XDG_CONFIG_HOME=@config", "XDG_CACHE_HOME=@mine.bin"},
               .status = 7, .says = {"/mine.bin: a file of that name is in the way"}, .deviceUntouched = true},
        CliRow{.name = "UploadOfTheDataFoldersUldb", .args = {"upload", "@D/ULDB.bin", "--data-dir", "@D", "--port", "PORT"},
               .versionAfter = 12, .databases = {"D/ULDB.bin"},
               .absent = {"D/FF00.bin", "D/FF01.bin", "D/FF02.bin", "D/Index.bin"}},
        // Names close to the temporary files' are the user's.
        CliRow{.name = "LeftoversOfAKilledRunGoAtTheNextStart", .args = {"query", "--data-dir", "@D", "--port", "PORT"},
               .databases = {"D/FF02.bin.part-7"},
               .kept = {"D/FF00.bin.part-1-0a1b2c3d", "D/ULDB.bin.part-99999999-nothex00"}, .leftovers = true}),
    test::RowName());

// Ctrl-C at one step of a run: at the replug prompt after a failed transfer,
// anywhere but in the change of the device's database (it stops at once), or
// while the device's database is being replaced (it warns first; one Ctrl-C
// waits for the change to end). A hang-up, a termination request or a closed
// output is a second Ctrl-C.
struct InterruptRow {
  enum Step { kReplugPrompt, kElsewhere, kDuringTheChange };
  std::string name;
  Step step;
  std::vector<std::string> markers;  // Ctrl-C as each shows
  int status;
  std::vector<std::string> says;
  bool onTerminal = true;
  std::vector<std::string> environment{};
  std::string command = "update";
  int signal = SIGINT;
  std::string closeAt{};  // the output's reader goes away here
};

class CliInterruptTest : public CliTest, public ::testing::WithParamInterface<InterruptRow> {};

TEST_P(CliInterruptTest, StopsAndCleansUp) {
  const InterruptRow& row = GetParam();
  std::vector<std::string> args = {row.command, "--port", Port(), "--server", server_->BaseUrl()};
  if (!row.onTerminal || row.step == InterruptRow::kReplugPrompt) args.push_back("--yes");
  fs::path file = folder_ / "big.bin";
  if (row.step == InterruptRow::kReplugPrompt) {
    ASSERT_TRUE(device_->AddFault(kRefusedFrames));
  } else if (row.step == InterruptRow::kElsewhere) {
    // A download that takes seconds.
    server_->SetFault(updserver::Page::kDownload,
                      {.pieceDelay = std::chrono::milliseconds(500), .pieceSize = 1024});
  } else {
    // Frames the device takes its time to store, and enough of them.
    RestartDevice([](devsim::SimulatedDevice::Options& options) {
      options.flashTime = std::chrono::milliseconds(40);
    });
    ASSERT_TRUE(dbgen::SyntheticDatabase({2026, 11, 30, 12, 4, 8, 12000, 21}).WriteTo(file));
    args = {"upload", file.string(), "--port", Port()};
  }
  const std::string before = fs::exists(file) ? test::ReadFileBytes(file) : "";
  Outcome run = Mzt(args,
                    {.onTerminal = row.onTerminal, .watch = InterruptAt(row.markers, row.signal),
                     .closeAt = row.closeAt},
                    row.environment);
  EXPECT_EQ(run.status, row.status) << run.output;
  for (const auto& text : row.says) EXPECT_TRUE(Has(run, text)) << text << "\n" << run.output;
  ExpectCleanDataFolder(false);  // no download, device file or temporary of this run
  if (row.step == InterruptRow::kElsewhere) {
    EXPECT_FALSE(Has(run, "Press Ctrl-C again")) << run.output;
    EXPECT_EQ(device_->Version().number, 3);
    EXPECT_EQ(device_->PoiCount(), 3u);
  }
  if (row.step == InterruptRow::kDuringTheChange && row.status == 0) {
    EXPECT_EQ(device_->Version().number, 12);
  } else if (row.step == InterruptRow::kDuringTheChange) {
    EXPECT_FALSE(Has(run, "Press Ctrl-C again") && row.signal != SIGINT) << run.output;
    EXPECT_EQ(test::ReadFileBytes(file), before);
    // The transfer of FF02 was cut short and ended with its end sentence.
    for (const auto& stored : device_->ReceivedFiles()) EXPECT_NE(stored.id, 0xFF02);
    auto sentences = device_->ReceivedSentences();
    ASSERT_FALSE(sentences.empty());
    EXPECT_EQ(sentences.back().rfind("$PQEL999,2,65282", 0), 0u) << sentences.back();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CliInterruptTest,
    ::testing::Values(
        InterruptRow{"ReplugPromptColoured", InterruptRow::kReplugPrompt, {"請拔除USB線"}, 6,
                     {"\x1b[32m請拔除USB線\x1b[0m", "Stopped.", "unplug the device, plug it in again"}},
        InterruptRow{"ReplugPromptNoColour", InterruptRow::kReplugPrompt, {"請拔除USB線"}, 6,
                     {"\r\n請拔除USB線\r\n", "Stopped."}, true, {"NO_COLOR=1"}},
        InterruptRow{"AtTheQuestion", InterruptRow::kElsewhere, {"(y/N)"}, 130, {"mzt: stopped."}, true,
                     {}, "clear-poi"},
        // Once the first piece is in the partial file (its progress line shows).
        InterruptRow{"TerminatedDuringTheDownload", InterruptRow::kElsewhere, {"資料下載中,請稍等...\n["}, 130,
                     {"mzt: stopped."}, false, {}, "update", SIGTERM},
        InterruptRow{"OnceDuringTheChange", InterruptRow::kDuringTheChange, {"FF02.bin 上傳中, 請等待\r\n\r["},
                     0, {"Press Ctrl-C again", "the device now holds the new speed-camera database. 請重新啟動裝置!!"},
                     true, {"MZT_TIME_SCALE=0.1"}},
        InterruptRow{"HangUpDuringTheChange", InterruptRow::kDuringTheChange, {"FF02.bin 上傳中, 請等待\r\n\r["},
                     130, {"mzt: stopping...", "unplug the device, plug it in again"}, true,
                     {"MZT_TIME_SCALE=0.1"}, "update", SIGHUP},
        InterruptRow{"OutputClosedDuringTheChange", InterruptRow::kDuringTheChange, {}, 130, {}, false,
                     {"MZT_TIME_SCALE=0.1"}, "update", SIGINT, "FF02.bin 上傳中, 請等待\n["},
        InterruptRow{"TwiceDuringTheChange", InterruptRow::kDuringTheChange,
                     // Once the first frame of FF02 is acknowledged (its progress line starts).
                     {"FF02.bin 上傳中, 請等待\r\n\r[", "Press Ctrl-C again"}, 130,
                     {"stopping now leaves the device without a complete database", "mzt: stopping...",
                      "unplug the device, plug it in again, then run `mzt upload "},
                     true,
                     // Reply waits with room for a loaded machine: this test is about Ctrl-C, not speed.
                     {"MZT_TIME_SCALE=0.1"}}),
    test::RowName());

TEST_F(CliTest, SendCopyDataReachesTheRunningProgram) {
  CopyDataServer program;
  // Written on the server's thread: the child's exit orders it for us, not for the
  // language's memory model.
  std::mutex mutex;
  std::string received;
  auto Received = [&] {
    std::lock_guard lock(mutex);
    return received;
  };
  std::atomic<bool> holding = false, released = false;
  ASSERT_TRUE(program.Start(folder_ / "mzt-utility.sock", [&](uint32_t id, std::span<const uint8_t> data) {
    if (data.size() == 4) {  // held until the test lets it go
      holding = true;
      while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(mutex);
    received.assign(data.begin(), data.end());
    return id == 1;
  }));
  Outcome run = Mzt({"send-copydata", "C:\\db\\ULDB.bin,3"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Received(), std::string("C:\\db\\ULDB.bin,3\0", 17));
  // While the program handles a request, another is told that it is busy.
  std::jthread holder([&] {
    (void)SendCopyData(folder_ / "mzt-utility.sock", 1, std::span<const uint8_t>(
                                                           reinterpret_cast<const uint8_t*>("hold"), 4));
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Outcome busy = Mzt({"send-copydata", "b.bin,3"});
  released = true;
  holder.join();
  EXPECT_EQ(busy.status, 12) << busy.output;
  EXPECT_NE(busy.output.find("is busy"), std::string::npos) << busy.output;
  // 260 bytes with the NUL that ends the text: one too many.
  {
    std::lock_guard lock(mutex);
    received.clear();
  }
  EXPECT_EQ(Mzt({"send-copydata", std::string(260, 'a')}).status, 1);
  EXPECT_TRUE(Received().empty());
}

}  // namespace
}  // namespace mzt
