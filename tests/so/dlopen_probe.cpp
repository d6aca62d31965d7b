// Loads the library by the name given (as a plug-in host does) and makes it
// write one error record: GetFirstChild(NULL). Exit status 0 when the call
// answered as it must.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "%s\n", ::dlerror());
    return 3;
  }
  using Fn = void* (*)(void*, uint32_t*);
  auto getFirstChild = reinterpret_cast<Fn>(::dlsym(library, "GetFirstChild"));
  uint32_t code = 0;
  if (!getFirstChild || getFirstChild(nullptr, &code) != nullptr || code != 2) return 4;
  return 0;
}
