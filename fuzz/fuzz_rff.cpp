// The archive reader against arbitrary files: open, look up, load, lock,
// read and evict every entry.  Errors are reported to a handler that returns,
// so a bad archive ends the input, not the fuzzer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzUseResourceHeap(16 << 20);
  static const FuzzScratchFile file("fuzz_rff", "IN.RFF");
  file.Write(data, size);
  const std::string& path = file.path();

  FuzzIgnoreErrors();
  {
    Resource res;
    res.Open(path.c_str(), nullptr);
    if (res.dict && res.indexName && res.indexId) {
      std::vector<uint8_t> buffer;
      for (int32_t i = 0; i < res.count; i++) {
        DictEntry* e = &res.dict[i];
        char name[9] = {}, type[4] = {};
        std::memcpy(name, e->name, 8);
        std::memcpy(type, e->type, 3);
        DictEntry* h = res.Lookup(name, type);
        if (e->flags & kDictId) res.Lookup(e->id, type);
        if (!h) h = e;
        if (res.Load(h) && res.Lock(h)) res.Unlock(h);
        if (h->size <= (1u << 20)) {
          buffer.resize(h->size + 1);
          res.Read(h, buffer.data());
        }
        if (i % 3 == 0) res.Evict(h);
      }
    }
  }
  // Everything the manager took from the heap has been returned.
  if (Resource::heap->FreeBlockCount() != 1) std::abort();
  return 0;
}
