/*
 * Static objects made by TEST_CASE put each case in one shared list before main begins, and
 * runMain walks that list in the order of registration. The checking macros report through one
 * function that raises a shared failure count, and a case passes when the count is the same after
 * it as before. A failed REQUIRE leaves the case by an exception that runMain catches, so the next
 * case still runs.
 */
#pragma once

// A small test runner for the Windows programs, which have no Qt: each
// TEST_CASE is run by name (`tst_x name`; CTest runs every case as a test of
// its own) or all of them when no name is given. A failed CHECK reports and
// goes on; a failed REQUIRE ends the case.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace check {
struct Case {
  const char* name;
  void (*run)();
};
// The list is a function-local static, so it exists by the time the first Register constructor
// needs it, whichever source file's statics are initialised first.
inline std::vector<Case>& cases() {
  static std::vector<Case> all;
  return all;
}
struct Register {
  Register(const char* name, void (*run)()) { cases().push_back({name, run}); }
};
// Carries nothing, because fail has already reported when REQUIRE throws it.
struct Abort {};
inline int& failures() {
  static int count = 0;
  return count;
}
inline std::string& context() {
  static std::string row;
  return row;
}
// Adds the row when one is set: with row "150%" the report ends in "[row 150%]".
inline void fail(const char* file, int line, const std::string& what) {
  ++failures();
  std::fprintf(stderr, "%s:%d: FAILED %s%s%s\n", file, line, what.c_str(),
               context().empty() ? "" : " [row ",
               context().empty() ? "" : (context() + "]").c_str());
  std::fflush(stderr);
}
template <typename A, typename B>
std::string mismatch(const char* a_text, const char* b_text, const A& a, const B& b) {
  std::ostringstream out;
  out << a_text << " == " << b_text << "\n    actual:   " << a << "\n    expected: " << b;
  return out.str();
}
// Names the row of a data table in failure reports while it lives.
struct Row {
  // The destructor empties the name instead of restoring an earlier one, so only one Row should
  // live at a time.
  explicit Row(const std::string& name) { context() = name; }
  ~Row() { context().clear(); }
};

inline int runMain(int argc, char** argv) {
  int passed = 0, failed = 0, found = 0;
  for (const Case& c : cases()) {
    bool wanted = argc < 2;
    for (int i = 1; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], c.name) == 0;
    if (!wanted) continue;
    ++found;
    // The count runs on across cases, so only its change says whether this one failed: 3 before
    // and 5 after is a failure.
    const int before = failures();
    try {
      c.run();
    } catch (const Abort&) {
    }
    const bool ok = failures() == before;
    std::printf("%s %s\n", ok ? "PASS" : "FAIL", c.name);
    (ok ? passed : failed)++;
  }
  // A misspelt name ends with 2, so it can't pass as a run without failures.
  if (found == 0) {
    std::fprintf(stderr, "no test case named %s\n", argc > 1 ? argv[1] : "");
    return 2;
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
  return failed == 0 ? 0 : 1;
}
}  // namespace check

// The function is declared first so that the Register object can take its address; the last line
// opens the definition whose body follows the macro.
#define TEST_CASE(name)                                        \
  static void name();                                          \
  static const check::Register name##_registered(#name, name); \
  static void name()

#define CHECK(condition)                                                        \
  do {                                                                          \
    if (!(condition)) check::fail(__FILE__, __LINE__, "CHECK(" #condition ")"); \
  } while (0)

#define REQUIRE(condition)                                        \
  do {                                                            \
    if (!(condition)) {                                           \
      check::fail(__FILE__, __LINE__, "REQUIRE(" #condition ")"); \
      throw check::Abort();                                       \
    }                                                             \
  } while (0)

// Evaluates each argument once, even when the values are printed as well. Both types need == and,
// for the report, an output operator to std::ostream.
#define CHECK_EQ(actual, expected)                                                            \
  do {                                                                                        \
    const auto& check_a = (actual);                                                           \
    const auto& check_b = (expected);                                                         \
    if (!(check_a == check_b))                                                                \
      check::fail(__FILE__, __LINE__, check::mismatch(#actual, #expected, check_a, check_b)); \
  } while (0)

#define CHECK_CONTAINS(text, part)                                                         \
  do {                                                                                     \
    const std::string check_t = (text);                                                    \
    const std::string check_p = (part);                                                    \
    if (check_t.find(check_p) == std::string::npos)                                        \
      check::fail(__FILE__, __LINE__,                                                      \
                  std::string(#text " contains \"") + check_p + "\"\n    in: " + check_t); \
  } while (0)

#define TEST_MAIN()                    \
  int main(int argc, char** argv) {    \
    return check::runMain(argc, argv); \
  }
