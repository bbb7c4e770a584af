/*
 * Gives each protocol test a program folder, dialog answers and closed socket of its own, and
 * takes them back afterwards. SetUp must run first, as ConnectTo and Record build on its state.
 * Packets seen by the recorders and the program's end codes gather in the fixture for the tests to
 * compare.
 */
#include "protocol_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "engine/modTypes.h"
#include "platform/forms.h"
#include "platform/paths.h"
#include "protocol/client_tcp.h"
#include "windows/frmTobrel.h"

void ProtocolTest::SetUp() {
  responder = std::make_unique<platform::headless::DialogResponder>();
  char pattern[] = "/tmp/kavren-protocol-XXXXXX";
  // mkdtemp writes the folder's name over the X's, so the pattern has to be a writable array.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  appFolder = pattern;
  std::filesystem::create_directories(appFolder + "/Config");
  std::filesystem::create_directories(appFolder + "/Maps");
  platform::SetAppPath(appFolder);
  platform::SetEndProgramHandler([this](int code) { endCodes.push_back(code); });
  MapLoading = false;
  CloseSocket();
}

void ProtocolTest::TearDown() {
  recorders.clear();
  CloseSocket();
  // The hook holds a pointer to this fixture and must not outlive it.
  platform::SetEndProgramHandler({});
  responder.reset();
  std::error_code ignored;
  std::filesystem::remove_all(appFolder, ignored);
}

void ProtocolTest::ResetBoxes() {
  // Emptied first so that the old responder is destroyed before its successor is built.
  responder.reset();
  responder = std::make_unique<platform::headless::DialogResponder>();
}

void ProtocolTest::Record(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    recorders.push_back(std::make_unique<ScopedPacketHandler>(name, [this, name](const PacketFields& f) {
      SeenPacket p{name, {}};
      for (int64_t i = 0; i < f.Count(); ++i) p.fields.push_back(f.Text(i));
      seen.push_back(std::move(p));
    }));
  }
}

void ProtocolTest::ConnectTo(const testsupport::ScriptedServer& server) {
  platform::Socket& socket = frmTobrel().Socket;
  socket.RemoteHost = testsupport::ScriptedServer::kHost;
  socket.RemotePort = server.Port();
  ASSERT_TRUE(OpenConnection());
}

bool WriteTextFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::ostream& operator<<(std::ostream& out, const SeenPacket& p) {
  out << p.route << ":";
  // PrintToString puts quotes round each field, so an empty one still shows.
  for (const std::string& f : p.fields) out << " " << ::testing::PrintToString(f);
  return out;
}
