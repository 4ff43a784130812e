// zentika_pos.exe as a user starts it, from a small Windows-side driver (a
// lone surrogate in an argument cannot travel through a Unix command line),
// with the test engine and test plug-ins beside it.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "check.h"

namespace {
std::wstring Folder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\'));
}

std::wstring ProgramPath() {
  return Folder() + L"\\zentika_pos.exe";
}

// Converts in two passes: the first call only measures, the second writes into a string of that
// size. The length is passed explicitly, so no terminator is counted. Empty input measures 0 and
// gives an empty string.
std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string converted(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), converted.data(),
                      size, nullptr, nullptr);
  return converted;
}

// Returns the bytes unchanged, with no line-end translation. A file that cannot be opened gives
// the same empty string as an empty file, so a caller notices it only through its content checks.
std::string ReadWhole(const std::wstring& path) {
  std::string content;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return content;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0)
    content.append(buffer, got);
  CloseHandle(file);
  return content;
}

// With 0 as its number argument, GetTempFileNameW picks a free name and also creates the empty
// file. The name is therefore reserved at once, and the caller has to delete the file.
std::wstring TempFile() {
  wchar_t folder[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  GetTempFileNameW(folder, L"ztk", 0, path);
  return path;
}

struct Outcome {
  // Stays at this value when the program could not be started, so it matches none of the exit
  // codes the tests expect.
  DWORD exit_code = 0xFFFFFFFF;
  std::string error_output;  // what the program wrote to its standard error
  std::string log;           // the test engine's log
};

enum class Streams { Redirected, None };

// Starts the program with `arguments` after its name and the test engine's
// `settings` in its environment, waits for it to end (or ends it after 30 s).
Outcome Run(const std::wstring& arguments,
            const std::vector<std::pair<const wchar_t*, const wchar_t*>>& settings,
            const wchar_t* working_folder = nullptr, Streams streams = Streams::Redirected) {
  Outcome outcome;
  const std::wstring log = TempFile();
  SetEnvironmentVariableW(L"ZTK_FAKE_LOG", log.c_str());
  // The child is started without an environment block of its own and so inherits this process's
  // variables. The settings are put there for the start and removed right after it, which keeps
  // one run's settings out of the next.
  for (const auto& [name, value] : settings) SetEnvironmentVariableW(name, value);

  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  CreatePipe(&read_end, &write_end, &inheritable, 1 << 16);
  // Both ends were created inheritable. Only the write end is meant for the program, so the read
  // end is taken out of inheritance again.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  // Without redirection the program gets no standard handles at all, as a
  // GUI program started from a command prompt on Windows.
  startup.dwFlags = STARTF_USESTDHANDLES;
  if (streams == Streams::Redirected) {
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
  }
  // `arguments` is appended directly after the closing quote, so it must bring its own leading
  // space. The string is a local, writable one because CreateProcessW may modify the command line
  // buffer.
  std::wstring command_line = L"\"" + ProgramPath() + L"\"" + arguments;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(ProgramPath().c_str(), command_line.data(), nullptr, nullptr,
                                      streams == Streams::Redirected, 0, nullptr, working_folder,
                                      &startup, &process);
  // The driver's own copy of the write end has to go. While any write handle is open the pipe
  // never reports its end, and the read loop below would wait forever.
  CloseHandle(write_end);
  for (const auto& setting : settings) SetEnvironmentVariableW(setting.first, nullptr);
  SetEnvironmentVariableW(L"ZTK_FAKE_LOG", nullptr);
  if (!started) {
    check::fail(__FILE__, __LINE__, "the program did not start");
    CloseHandle(read_end);
    return outcome;
  }
  // A program that hangs is recorded as a failure and ended with code 99, but the run goes on: its
  // output and log are still collected. TerminateProcess returns before the process is gone, hence
  // the second, shorter wait.
  if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    check::fail(__FILE__, __LINE__, "the program did not end within 30 s");
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 5000);
  }
  GetExitCodeProcess(process.hProcess, &outcome.exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  char buffer[4096];
  DWORD got = 0;
  // Reading starts only after the program has ended, so the pipe's buffer, requested as 64 KiB,
  // has to hold all it writes. ReadFile fails once the pipe is empty and its write ends are
  // closed, which ends the loop.
  while (ReadFile(read_end, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    outcome.error_output.append(buffer, got);
  }
  CloseHandle(read_end);
  outcome.log = ReadWhole(log);
  DeleteFileW(log.c_str());
  return outcome;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}
}  // namespace

TEST_CASE(opensMaximisedWithItsNormalPlacementScaledByDpi) {
  // The normal placement starts from position 10,10 and size 1280x800 at 96 DPI. At 120 DPI the
  // factor is 1.25: 10 becomes 12.5 and is cut to 12, the size becomes 1600x1000, and the far
  // edges are 12 + 1600 = 1612 and 12 + 1000 = 1012.
  struct Row {
    const wchar_t* dpi;
    const char* normal;
  };
  const Row rows[] = {
      {L"96", "normal=10,10,1290,810"},
      {L"120", "normal=12,12,1612,1012"},
      {L"144", "normal=15,15,1935,1215"},
  };
  for (const Row& row : rows) {
    check::Row named(Utf8(row.dpi));
    const Outcome run =
        Run(L"", {{L"ZTK_FAKE_DPI", row.dpi}, {L"ZTK_FAKE_CLOSE_AFTER_FRAME", L"1"}});
    CHECK_EQ(run.exit_code, DWORD(0));
    // Shown on the first frame, still maximised; closing released the engine.
    CHECK_CONTAINS(run.log, std::string("after-frame visible=1 zoomed=1 ") + row.normal +
                                " title=Zentika POS\n");
    // The two lines must be neighbours: nothing else may reach the log between the frame and the
    // state recorded after it.
    CHECK_CONTAINS(run.log, "frame\nafter-frame");
    CHECK_CONTAINS(run.log, "release\n");
    CHECK_EQ(run.error_output, std::string());
  }
}

TEST_CASE(refusedEngineExitsWithOneAndSaysSo) {
  // Both refusals have to look the same from outside: exit code 1 and one message. Should a window
  // open after all, the close setting ends the run after its first frame, not at the 30 s limit.
  for (const wchar_t* part : {L"engine", L"view"}) {
    check::Row named(Utf8(part));
    const Outcome run =
        Run(L"", {{L"ZTK_FAKE_REFUSE", part}, {L"ZTK_FAKE_CLOSE_AFTER_FRAME", L"1"}});
    CHECK_EQ(run.exit_code, DWORD(1));
    // The pipe delivers raw bytes, so the line end is compared as carriage return plus line feed.
    // The comparison is exact, so further output would fail it too.
    CHECK_EQ(run.error_output, std::string("Failed to create view controller.\r\n"));
    CHECK(!Contains(run.log, "registrar"));
    // The search for "frame" also matches "after-frame" and "next-frame-callback", so not even the
    // request for a first frame may have been logged.
    CHECK(!Contains(run.log, "frame"));
    CHECK_CONTAINS(run.log, "release\n");
  }
}

TEST_CASE(quitRequestOfTheApplicationIsTheExitCode) {
  // No close setting is given in these runs, so the quit request alone has to end the program. The
  // same number appears twice, as text for the environment and as the exit code expected back.
  struct Row {
    const char* name;
    const wchar_t* setting;
    const wchar_t* code;
    DWORD expected;
  };
  const Row rows[] = {
      {"after the first frame", L"ZTK_FAKE_QUIT_AFTER_FRAME", L"1", 1},
      {"another code", L"ZTK_FAKE_QUIT_AFTER_FRAME", L"3", 3},
      {"while starting, before the host listens", L"ZTK_FAKE_QUIT_AT_START", L"1", 1},
  };
  for (const Row& row : rows) {
    check::Row named(row.name);
    const Outcome run = Run(L"", {{row.setting, row.code}});
    CHECK_EQ(run.exit_code, row.expected);
    CHECK_CONTAINS(run.log, "quit " + std::to_string(row.expected) + "\n");
    // The engine is released after the loop ended.
    CHECK(run.log.find("release\n") > run.log.find("quit " + std::to_string(row.expected)));
    CHECK_EQ(run.error_output, std::string());
  }
}

TEST_CASE(debugConsoleReopensTheStreamsAndResyncsTheEngine) {
  // Detached, so that the program gets no console of its parent's; and the
  // parent has none to attach to.
  FreeConsole();
  const std::wstring log = TempFile();
  const std::wstring report = TempFile();
  SetEnvironmentVariableW(L"ZTK_FAKE_LOG", log.c_str());
  // The probe gets the report file's path as its only argument and its findings are read from
  // there, since its standard streams are what is being tested.
  const std::wstring probe = Folder() + L"\\console_probe.exe";
  std::wstring command_line = L"\"" + probe + L"\" \"" + report + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(probe.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                                      DETACHED_PROCESS, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableW(L"ZTK_FAKE_LOG", nullptr);
  REQUIRE(started);
  const bool ended = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(process.hProcess, 99);
  DWORD exit_code = 0xFFFFFFFF;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CHECK(ended);
  CHECK_EQ(exit_code, DWORD(0));
  const std::string seen = ReadWhole(report);
  const std::string engine_log = ReadWhole(log);
  DeleteFileW(report.c_str());
  DeleteFileW(log.c_str());
  CHECK_CONTAINS(seen, "console-before 0\n");
  CHECK_CONTAINS(seen, "console-after 1\n");
  CHECK_CONTAINS(seen, "stdout-on-console 1\n");
  CHECK_CONTAINS(seen, "stderr-on-console 1\n");
  // The C functions and the C++ streams are each tried on standard output and standard error,
  // because reopening has to work for both libraries. The trailing 1 says the text was found on
  // the console.
  for (const char* text : {"probe printf", "probe fprintf", "probe cout", "probe cerr"}) {
    CHECK_CONTAINS(seen, std::string("shown ") + text + " 1\n");
  }
  // The engine was asked to follow once both streams were on the console.
  CHECK_EQ(engine_log, std::string("resync-streams stdout=console stderr=console\n"));
}

TEST_CASE(argumentsReachTheEngineAsUtf8) {
  // a "b c" Zäh and a lone surrogate.
  const std::wstring arguments = L" a \"b c\" Z\u00e4h " + std::wstring(1, wchar_t(0xd800));
  const Outcome run = Run(arguments, {{L"ZTK_FAKE_CLOSE_AFTER_FRAME", L"1"}});
  CHECK_EQ(run.exit_code, DWORD(0));
  // The log shows each argument's UTF-8 bytes in hex, numbered from the first one after the
  // program's name. "b c" is 62 20 63 without its quotes, and ä is c3 a4. The lone surrogate
  // becomes an empty argument that keeps its place.
  CHECK_CONTAINS(run.log, "arg 0 61\narg 1 622063\narg 2 5ac3a468\narg 3 \n");
  CHECK(!Contains(run.log, "arg 4"));
}

TEST_CASE(engineFilesComeFromTheProgramsFolder) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The program is started in the temp folder, so a path resolved against the working folder would
  // differ from the ones expected below.
  const Outcome run = Run(L"", {{L"ZTK_FAKE_CLOSE_AFTER_FRAME", L"1"}}, temp);
  CHECK_EQ(run.exit_code, DWORD(0));
  const std::string data = Utf8(Folder()) + "\\data\\";
  CHECK_CONTAINS(run.log, "project assets=" + data + "engine_assets\n");
  CHECK_CONTAINS(run.log, "project icu=" + data + "icudtl.dat\n");
  CHECK_CONTAINS(run.log, "project app=" + data + "app.so\n");
  CHECK_CONTAINS(run.log, "project entry=(default)\n");
}

TEST_MAIN()

TEST_CASE(messageReachesTheConsoleOfTheStartingProcess) {
  // The driver owns a console of its own, as a command prompt would.
  FreeConsole();
  REQUIRE(AllocConsole());
  // CONOUT$ opens the console's active screen buffer even if the driver's own standard output is
  // redirected elsewhere.
  HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  REQUIRE(screen != INVALID_HANDLE_VALUE);
  // Reads the whole screen buffer from its top left cell as one run of characters without line
  // breaks, so a message that wraps at the right edge is still found in one piece. A buffer of 80
  // by 300 cells, for example, is read as 24000 characters.
  auto consoleText = [&] {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen, &info);
    std::wstring text(static_cast<size_t>(info.dwSize.X) * info.dwSize.Y, L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, text.data(), static_cast<DWORD>(text.size()), COORD{0, 0},
                                &read);
    text.resize(read);
    return Utf8(text);
  };
  const Outcome run = Run(L"", {{L"ZTK_FAKE_REFUSE", L"engine"}}, nullptr, Streams::None);
  CHECK_EQ(run.exit_code, DWORD(1));
  CHECK_CONTAINS(consoleText(), "Failed to create view controller.");

  // A stream the starting process redirected stays where it was sent.
  const std::string before = consoleText();
  const Outcome redirected = Run(L"", {{L"ZTK_FAKE_REFUSE", L"engine"}});
  CHECK_EQ(redirected.exit_code, DWORD(1));
  CHECK_EQ(redirected.error_output, std::string("Failed to create view controller.\r\n"));
  CHECK_EQ(consoleText(), before);
  CloseHandle(screen);
  FreeConsole();
}

TEST_CASE(resourcesReadBackFromTheProgram) {
  const std::wstring program = ProgramPath();
  // Mapped as data only: none of the program's code runs, and its resources can still be looked
  // up.
  HMODULE image = LoadLibraryExW(program.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  REQUIRE(image != nullptr);
  // Returns a copy of the resource's bytes, or an empty string if it is not there. The size has to
  // be passed along because resource data carries no terminator.
  auto resource = [&](LPCWSTR type, LPCWSTR name) {
    HRSRC found = FindResourceW(image, name, type);
    if (!found) return std::string();
    return std::string(static_cast<const char*>(LockResource(LoadResource(image, found))),
                       SizeofResource(image, found));
  };

  // One manifest, ours.
  int manifests = 0;
  // The callback is a plain function pointer and cannot capture, so the counter's address travels
  // in the LONG_PTR argument. Returning TRUE keeps the enumeration going, so a second manifest
  // would be counted.
  EnumResourceNamesW(
      image, RT_MANIFEST,
      [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
        ++*reinterpret_cast<int*>(count);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&manifests));
  CHECK_EQ(manifests, 1);
  const std::string manifest = resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
  CHECK_CONTAINS(manifest, "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>");
  CHECK_CONTAINS(manifest, ">PerMonitorV2</dpiAwareness>");
  CHECK_CONTAINS(manifest, "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}");  // Windows 10 and 11

  // Icon group 101: 16 to 256 pixels, 32-bit colour, each image present.
#pragma pack(push, 2)
  struct GroupEntry {
    // The packing matters for the size: these fields take 4 + 4 + 4 + 2 = 14 bytes, but default
    // alignment would pad the struct to 16 and every entry after the first would be read from the
    // wrong offset.
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
  };
#pragma pack(pop)
  const std::string group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(101));
  // The group starts with three 16-bit words, the last of which, at offset 4, is the number of
  // images. The data must then be exactly as long as that number implies: 6 images need 6 + 6 * 14
  // = 90 bytes.
  REQUIRE(group.size() >= 6);
  const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
  REQUIRE(group.size() == 6 + count * sizeof(GroupEntry));
  std::string sizes;
  for (WORD i = 0; i < count; ++i) {
    const auto* entry =
        reinterpret_cast<const GroupEntry*>(group.data() + 6 + i * sizeof(GroupEntry));
    // The width is a single byte and cannot hold 256, so the icon format stores that size as 0.
    sizes += std::to_string(entry->width ? entry->width : 256) + " ";
    CHECK_EQ(entry->bits, WORD(32));
    // A missing image comes back as an empty string, so its size of 0 would not match the size the
    // group records.
    CHECK_EQ(resource(RT_ICON, MAKEINTRESOURCEW(entry->id)).size(), size_t(entry->bytes));
  }
  CHECK_EQ(sizes, std::string("16 32 48 64 128 256 "));
  FreeLibrary(image);

  // The version block.
  DWORD ignored = 0;
  // The size is 0 when the program has no version resource, which leaves the vector empty.
  std::vector<char> version(GetFileVersionInfoSizeW(program.c_str(), &ignored));
  REQUIRE(!version.empty());
  REQUIRE(
      GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(version.size()), version.data()));
  const std::pair<const wchar_t*, const char*> strings[] = {
      {L"ProductName", "Zentika POS"},          {L"FileDescription", "Zentika POS"},
      {L"InternalName", "Zentika POS"},         {L"CompanyName", "Zentika"},
      {L"OriginalFilename", "zentika_pos.exe"}, {L"FileVersion", "1.1.0+2"},
      {L"ProductVersion", "1.1.0+2"},
  };
  for (const auto& [key, expected] : strings) {
    check::Row named(Utf8(key));
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
    // VerQueryValueW hands out a pointer into `version` and copies nothing, so the buffer must
    // stay alive and unchanged while the value is used.
    REQUIRE(
        VerQueryValueW(version.data(), path.c_str(), reinterpret_cast<void**>(&value), &length));
    // The reported length may include the terminator. wcsnlen stops at it, and never reads past
    // the reported length.
    CHECK_EQ(Utf8(std::wstring(value, wcsnlen(value, length))), std::string(expected));
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  REQUIRE(VerQueryValueW(version.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  CHECK_EQ(fixed->dwFileVersionMS, DWORD(MAKELONG(1, 1)));
  CHECK_EQ(fixed->dwFileVersionLS, DWORD(MAKELONG(2, 0)));
}
