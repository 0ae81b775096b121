// morvane-floor: the least one timer poll can cost. It makes exactly the Snap7 calls a poll needs
// (create, connection type, connect, connected, PDU sizes, clock, one timer read, disconnect,
// destroy) and prints one line per timer, so the benchmark can tell the sensor's own cost from
// the library's.
//
//   morvane-floor ADDRESS START COUNT        rack 0, slot 2, connection type PG
//
// Exit code 0 when the read succeeded, 1 otherwise.

// Snap7's header comes first: its `using namespace std` clashes with std::byte otherwise.
#ifdef MORVANE_SNAP7_LIBMAIN
#include "snap7_libmain.h"
#define FLOOR_REF(x) (x)
#else
#include <snap7.h>
#define FLOOR_REF(x) (&(x))
#endif

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: morvane-floor ADDRESS START COUNT\n");
    return 2;
  }
  const char* address = argv[1];
  int start = std::atoi(argv[2]);
  int count = std::atoi(argv[3]);
  if (count < 1 || count > 127) {
    std::fprintf(stderr, "morvane-floor: COUNT must be 1 to 127\n");
    return 2;
  }

  S7Object client = Cli_Create();
  Cli_SetConnectionType(client, 1);  // PG
  int result = Cli_ConnectTo(client, address, 0, 2);
  int connected = 0;
  Cli_GetConnected(client, FLOOR_REF(connected));
  int requested = 0;
  int negotiated = 0;
  Cli_GetPduLength(client, FLOOR_REF(requested), FLOOR_REF(negotiated));
  std::tm clock {};
  if (result == 0) Cli_GetPlcDateTime(client, FLOOR_REF(clock));

  unsigned char buffer[256] = {};
  if (result == 0) result = Cli_TMRead(client, start, count, buffer);
  if (result == 0) {
    for (int i = 0; i < count; ++i) std::printf("T%d %02X%02X\n", start + i, buffer[2 * i], buffer[2 * i + 1]);
  } else {
    std::printf("error 0x%08X\n", static_cast<unsigned>(result));
  }

  Cli_Disconnect(client);
  Cli_Destroy(FLOOR_REF(client));
  return result == 0 ? 0 : 1;
}
