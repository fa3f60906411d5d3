// Linked with every object of platform/'s interfaces, speech/ and the application's logic and
// windows, and with no backend: it builds only while none of them calls into one.
#include <cstdio>

int main() {
  std::puts("platform, speech, app and views link without a backend");
  return 0;
}
