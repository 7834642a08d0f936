// The program's command line: a network or text file name followed by switches of one letter each, "/a" to
// import the file as text instead of loading it, and "/t" "/f" "/d" "/i" "/p" "/h" "/c" "/e" "/q" "/r" for the
// analyses to start once it is loaded. A switch is an argument of its own (a path holds "/" everywhere on
// this system); letters are accepted in either case. The file name is the arguments before the first switch,
// joined by blanks.
//
// Usage:
//   StartCommandLine line = ParseStartCommandLine(arguments);
//   if (line.empty) restore the dump; else load or import line.fileName, then post line.posts in order;
//   a set line.fourierPending starts the Fourier analysis as soon as Fourier data exists.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace voltrace::analyses {

struct StartCommandLine {
  bool empty = true;
  std::string fileName;
  bool importText = false;
  // The menu commands the switches post, in the order of the switch table (not of the command line).
  std::vector<int> posts;
  bool fourierPending = false;
};

[[nodiscard]] StartCommandLine ParseStartCommandLine(std::span<const std::string> arguments);

}  // namespace voltrace::analyses
