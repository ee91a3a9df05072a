#pragma once
// A fresh folder under /tmp that a benchmark program keeps its caches in, made on first use and
// named as the program's home, so that nothing it stores mixes with a user's own caches.
#include <stdlib.h>

#include <string>

namespace bench {

/// The same folder for the whole program: `prefix` names it on the first call only.
inline const std::string& benchHome(const char* prefix) {
  static const std::string root = [prefix] {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    std::string made = ::mkdtemp(pattern.data());
    ::setenv("KD_HOME_OVERRIDE", made.c_str(), 1);
    return made;
  }();
  return root;
}

}  // namespace bench
