// The server chooser: probes every server of Config\Serveur.ini when it
// loads, shows whether one is online and how many players it has, and on OK
// points the socket at the first listed server and goes on to the menus.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms.h"
#include "service_windows/window_frame.h"

// True from the moment the chooser has asked a server for its results until
// the answer's handler has accepted the answer.
extern bool AwaitingServerAnswer;

class FrmServerChooser : public SkinnedWindow {
 public:
  FrmServerChooser();

  platform::Label Label3{*this, "Label3"};      // "Veulliez patienter..."
  platform::Label lab_ON{*this, "lab_ON"};      // green, shown once a server answered
  platform::Label lab_off{*this, "lab_off"};    // red, shown until then
  platform::Label lab_info{*this, "lab_info"};  // the information line
  platform::Label Label2{*this, "Label2"};      // "X": quit
  platform::Label LabelOk{*this, "LabelOk"};    // the OK zone of the picture
  // Cleared at load and never filled; placed outside the window.
  platform::ListBox lstServers{*this, "lstServers"};

  // The server being tried.
  std::string ServerHost;
  int32_t ServerPort = 0;

  // Closes the socket, points it at ServerHost:ServerPort, disables OK and
  // connects (3000 ms at most). True when connected.
  bool CheckServerStatus();

 private:
  void ProbeServers();
  void OkClicked();
  void QuitClicked();
};

FrmServerChooser& frmServerChooser();

// The texts the chooser and the answer's handler write.
namespace chooser_text {
const std::string& Online();                          // "Serveur en ligne !"
const std::string& Offline();                         // "Serveur hors-ligne..."
const std::string& RetryLater();                      // "Merci de ré-essayer plus tard."
const std::string& Connecting();                      // "Connexion en cours..."
const std::string& ServerDown();                      // "Désolé mais le serveur est actuellement hors-ligne."
std::string PlayersOnline(const std::string& count);  // "Actuellement, N joueur(s) connecté(s)."
}  // namespace chooser_text
