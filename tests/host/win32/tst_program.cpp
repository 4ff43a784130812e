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

std::wstring ProgramPath() { return Folder() + L"\\zentika_pos.exe"; }

std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string converted(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), converted.data(),
                      size, nullptr, nullptr);
  return converted;
}

std::string ReadWhole(const std::wstring& path) {
  std::string content;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return content;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) content.append(buffer, got);
  CloseHandle(file);
  return content;
}

std::wstring TempFile() {
  wchar_t folder[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  GetTempFileNameW(folder, L"ztk", 0, path);
  return path;
}

struct Outcome {
  DWORD exit_code = 0xFFFFFFFF;
  std::string error_output;  // what the program wrote to its standard error
  std::string log;           // the test engine's log
};

enum class Streams { Redirected, None };

// Starts the program with `arguments` after its name and the test engine's
// `settings` in its environment, waits for it to end (or ends it after 30 s).
Outcome Run(const std::wstring& arguments, const std::vector<std::pair<const wchar_t*, const wchar_t*>>& settings,
            const wchar_t* working_folder = nullptr, Streams streams = Streams::Redirected) {
  Outcome outcome;
  const std::wstring log = TempFile();
  SetEnvironmentVariableW(L"ZTK_FAKE_LOG", log.c_str());
  for (const auto& [name, value] : settings) SetEnvironmentVariableW(name, value);

  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  CreatePipe(&read_end, &write_end, &inheritable, 1 << 16);
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (streams == Streams::Redirected) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
  }
  std::wstring command_line = L"\"" + ProgramPath() + L"\"" + arguments;
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(ProgramPath().c_str(), command_line.data(), nullptr, nullptr,
                     streams == Streams::Redirected, 0, nullptr, working_folder, &startup, &process);
  CloseHandle(write_end);
  for (const auto& setting : settings) SetEnvironmentVariableW(setting.first, nullptr);
  SetEnvironmentVariableW(L"ZTK_FAKE_LOG", nullptr);
  if (!started) {
    check::fail(__FILE__, __LINE__, "the program did not start");
    CloseHandle(read_end);
    return outcome;
  }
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
    const Outcome run = Run(L"", {{L"ZTK_FAKE_DPI", row.dpi}, {L"ZTK_FAKE_CLOSE_AFTER_FRAME", L"1"}});
    CHECK_EQ(run.exit_code, DWORD(0));
    // Shown on the first frame, still maximised; closing released the engine.
    CHECK_CONTAINS(run.log, std::string("after-frame visible=1 zoomed=1 ") + row.normal +
                                " title=Zentika POS\n");
    CHECK_CONTAINS(run.log, "frame\nafter-frame");
    CHECK_CONTAINS(run.log, "release\n");
    CHECK_EQ(run.error_output, std::string());
  }
}

TEST_CASE(refusedEngineExitsWithOneAndSaysSo) {
  for (const wchar_t* part : {L"engine", L"view"}) {
    check::Row named(Utf8(part));
    const Outcome run = Run(L"", {{L"ZTK_FAKE_REFUSE", part}, {L"ZTK_FAKE_CLOSE_AFTER_FRAME", L"1"}});
    CHECK_EQ(run.exit_code, DWORD(1));
    CHECK_EQ(run.error_output, std::string("Failed to create view controller.\r\n"));
    CHECK(!Contains(run.log, "registrar"));
    CHECK(!Contains(run.log, "frame"));
    CHECK_CONTAINS(run.log, "release\n");
  }
}

TEST_CASE(argumentsReachTheEngineAsUtf8) {
  // a "b c" Zäh and a lone surrogate.
  const std::wstring arguments = L" a \"b c\" Z\u00e4h " + std::wstring(1, wchar_t(0xd800));
  const Outcome run = Run(arguments, {{L"ZTK_FAKE_CLOSE_AFTER_FRAME", L"1"}});
  CHECK_EQ(run.exit_code, DWORD(0));
  CHECK_CONTAINS(run.log, "arg 0 61\narg 1 622063\narg 2 5ac3a468\narg 3 \n");
  CHECK(!Contains(run.log, "arg 4"));
}

TEST_CASE(engineFilesComeFromTheProgramsFolder) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const Outcome run = Run(L"", {{L"ZTK_FAKE_CLOSE_AFTER_FRAME", L"1"}}, temp);
  CHECK_EQ(run.exit_code, DWORD(0));
  const std::string data = Utf8(Folder()) + "\\data\\";
  CHECK_CONTAINS(run.log, "project assets=" + data + "engine_assets\n");
  CHECK_CONTAINS(run.log, "project icu=" + data + "icudtl.dat\n");
  CHECK_CONTAINS(run.log, "project app=" + data + "app.so\n");
  CHECK_CONTAINS(run.log, "project entry=(default)\n");
}

TEST_MAIN()
