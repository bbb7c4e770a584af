// Feeds arbitrary bytes to the receive step as a game server would send
// them, with every packet handler of the client library in place. The input
// is cut into arrivals: one packet each (up to and including its end byte),
// or, when the first byte is odd, pieces of a fixed size taken from it. The
// first arrival is handed over directly; every later one comes from the
// message pump, so a handler that lets messages run (a box, a send, the map
// loading of "maxinfo") receives the next arrivals inside it, as with a
// real connection, and the nesting bound is exercised.
//
// What must hold whatever the bytes: no crash, no sanitizer report, the
// nesting never past its bound, and every arrival handed over once the
// input has been pumped (nothing stays held).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/headless/headless.h"
#include "platform/paths.h"
#include "platform/pump.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "support/game_limits.h"
#include "windows/frmTobrel.h"

namespace {

struct Feed {
  std::string_view rest;
  size_t pieceSize = 0;  // 0: one packet an arrival
  int deepest = 0;

  std::string_view Next() {
    size_t n = rest.size();
    if (pieceSize > 0) {
      n = std::min(n, pieceSize);
    } else {
      const size_t end = rest.find(PacketEndChar);
      if (end != std::string_view::npos) n = end + 1;
    }
    std::string_view piece = rest.substr(0, n);
    rest.remove_prefix(n);
    return piece;
  }
};

Feed* gFeed = nullptr;

void Deliver() {
  if (gFeed == nullptr || gFeed->rest.empty() || ReceiveStepIsHeld()) return;
  const int depth = ReceiveNestingDepth();
  if (depth > gFeed->deepest) gFeed->deepest = depth;
  if (depth > kMaxReceiveNesting) {
    std::fprintf(stderr, "receive step nested %d levels deep\n", depth);
    std::abort();
  }
  AcceptReceivedBytes(gFeed->Next());
}

// Every input starts from the same small client: a clean stream, one-entry
// tables and no session. The windows stay loaded (rebuilding the game window
// costs more than most inputs); what an input left in them is part of what
// the next one may meet in a real session too.
void ResetBetweenInputs() {
  // Closing the socket would load the game window again after an input that
  // ended the program (which drops every window).
  if (platform::FormIsLoaded<FrmTobrel>()) {
    CloseSocket();
    // The chat history would otherwise grow with every input, and every
    // chat line after it cost more.
    frmTobrel().txtchat.SetText("");
  }
  SizeGameTables(testsupport::Limits({.name = ""}));
  LocalPlayerIndex = 0;
  SessionActive = false;
  MapLoading = false;
  ControlsFrozen = false;
  platform::headless::ClearDialogLog();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/kavren-protocol-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  const std::string folder = pattern;
  for (const char* sub : {"Config", "Maps", "GFX", "Music", "SFX"})
    std::filesystem::create_directories(folder + "/" + sub);
  platform::SetAppPath(folder);
  // The real program stops where it ends: what the input still holds is
  // never received. (The handlers on the stack return as in the tests.)
  platform::SetEndProgramHandler([](int) {
    if (gFeed != nullptr) gFeed->rest = {};
  });
  platform::AddEventSource(Deliver);
  ResetBetweenInputs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Feed feed;
  feed.rest = std::string_view(reinterpret_cast<const char*>(data), size);
  if (!feed.rest.empty() && (static_cast<uint8_t>(feed.rest.front()) & 1) != 0) {
    feed.pieceSize = 1 + (static_cast<uint8_t>(feed.rest.front()) >> 1);
    feed.rest.remove_prefix(1);
  }
  gFeed = &feed;
  while (!feed.rest.empty()) {
    AcceptReceivedBytes(feed.Next());
    platform::DoEvents();
  }
  for (int i = 0; i < 4; ++i) platform::DoEvents();
  gFeed = nullptr;
  if (ReceiveNestingDepth() != 0 || ReceiveStepIsHeld()) {
    std::fprintf(stderr, "receive step still held after the input\n");
    std::abort();
  }
  ResetBetweenInputs();
  return 0;
}
