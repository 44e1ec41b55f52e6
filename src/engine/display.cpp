#include <cstdint>
int32_t framecount;
