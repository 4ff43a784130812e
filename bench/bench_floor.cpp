// The floor F the benchmarks measure against: a first simdjson parse of a
// catalogue's JSON in a fresh process (this one). Prints milliseconds.
//
//   bench_floor FILE
#include <simdjson.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_floor FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return 3;
  simdjson::dom::parser parser;
  const auto start = std::chrono::steady_clock::now();
  if (parser.parse(bytes.data(), bytes.size()).error()) return 4;
  const auto end = std::chrono::steady_clock::now();
  std::printf("%.3f\n", std::chrono::duration<double, std::milli>(end - start).count());
  return 0;
}
